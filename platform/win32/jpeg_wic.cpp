// Decoding the title picture on Windows: the system's own decoder, the
// Windows Imaging Component (libjpeg is not part of the mingw toolchain).
#include "win32.h"

#include <wincodec.h>

#include <cstdio>

#include "jpeg.h"

namespace {

// Releases a COM object when it goes out of scope.
template <class T>
struct Owned {
    T* p = nullptr;
    ~Owned() {
        if (p) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

std::string Reason(const char* step, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lx)", step, static_cast<unsigned long>(result));
    return text;
}

bool Decode(const std::uint8_t* data, std::size_t size, TPicture& out, std::string& error) {
    Owned<IWICImagingFactory> factory;
    HRESULT r = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&factory));
    if (FAILED(r)) return error = Reason("starting the Windows Imaging Component", r), false;
    Owned<IWICStream> stream;
    r = factory->CreateStream(&stream);
    if (SUCCEEDED(r)) r = stream->InitializeFromMemory(const_cast<BYTE*>(data), DWORD(size));
    if (FAILED(r)) return error = Reason("reading the picture", r), false;
    Owned<IWICBitmapDecoder> decoder;
    r = factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
    Owned<IWICBitmapFrameDecode> frame;
    if (SUCCEEDED(r)) r = decoder->GetFrame(0, &frame);
    if (FAILED(r)) return error = Reason("decoding the picture", r), false;
    // Blue, green, red and a spare byte: one little-endian 0x00RRGGBB each.
    Owned<IWICFormatConverter> converter;
    r = factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(r))
        r = converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                  WICBitmapPaletteTypeCustom);
    UINT width = 0, height = 0;
    if (SUCCEEDED(r)) r = converter->GetSize(&width, &height);
    if (FAILED(r)) return error = Reason("converting the picture", r), false;
    out.Width = int(width);
    out.Height = int(height);
    out.Pixels.resize(std::size_t(width) * height);
    r = converter->CopyPixels(nullptr, width * 4, UINT(out.Pixels.size() * 4), reinterpret_cast<BYTE*>(out.Pixels.data()));
    if (FAILED(r)) return error = Reason("decoding the picture's pixels", r), false;
    for (TColor& pixel : out.Pixels) pixel &= 0x00FFFFFF;
    return true;
}

}  // namespace

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, TPicture& out, std::string& error) {
    out = {};
    // COM for this thread, unless someone has already set it up.
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool ok = Decode(data, size, out, error);
    if (SUCCEEDED(init)) CoUninitialize();
    if (!ok) out = {};
    return ok;
}
