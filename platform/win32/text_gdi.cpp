// Text on Windows: GDI draws it in the family asked for; where Windows
// lacks that family, GDI's own font mapper picks the substitute.
#include "win32.h"

#include <algorithm>

#include "face_cache.h"
#include "text.h"
#include "text_blend.h"

namespace {

TFaceCache<HFONT> faces;

HFONT Open(const TFont& font) {
    // A negative height asks for the letters' own height, without the
    // leading above them: the size the font names.
    LOGFONTW wanted{};
    wanted.lfHeight = -font.Height;
    wanted.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
    wanted.lfCharSet = DEFAULT_CHARSET;
    wanted.lfOutPrecision = OUT_TT_PRECIS;
    wanted.lfQuality = ANTIALIASED_QUALITY;  // grey edges, no colour fringes
    std::wstring name = Utf16(font.Name).substr(0, LF_FACESIZE - 1);
    name.copy(wanted.lfFaceName, name.size());
    return CreateFontIndirectW(&wanted);
}

HFONT Face(const TFont& font) { return faces.Get(font, Open); }

// A screen-compatible device context with the font selected, for one use.
struct FontDc {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = nullptr;
    explicit FontDc(HFONT face) {
        if (dc && face) old = SelectObject(dc, face);
    }
    ~FontDc() {
        if (old) SelectObject(dc, old);
        if (dc) DeleteDC(dc);
    }
};

}  // namespace

TTextSize MeasureText(const TFont& font, const std::string& text) {
    HFONT face = Face(font);
    if (!face) return {};
    FontDc fdc(face);
    TEXTMETRICW metrics{};
    GetTextMetricsW(fdc.dc, &metrics);
    TTextSize size;
    size.Height = int(metrics.tmHeight);
    std::wstring wide = Utf16(text);
    SIZE extent{};
    if (!wide.empty() && GetTextExtentPoint32W(fdc.dc, wide.c_str(), int(wide.size()), &extent)) size.Width = extent.cx;
    return size;
}

void DrawText(TCanvas& canvas, const TFont& font, int x, int y, const std::string& text) {
    HFONT face = Face(font);
    std::wstring wide = Utf16(text);
    if (!face || wide.empty()) return;
    TTextSize size = MeasureText(font, text);
    if (size.Width <= 0 || size.Height <= 0) return;
    TRect area = TRect{x, y, x + size.Width, y + size.Height}.Intersect(canvas.Clip());
    if (area.Empty()) return;

    // White letters on black in a bitmap of our own: each pixel's
    // brightness is how much of the font colour covers the surface there.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.Width;
    info.bmiHeader.biHeight = -size.Height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    FontDc fdc(face);
    HBITMAP bitmap = CreateDIBSection(fdc.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) return;
    HGDIOBJ oldBitmap = SelectObject(fdc.dc, bitmap);
    SetBkMode(fdc.dc, TRANSPARENT);
    SetTextColor(fdc.dc, 0x00FFFFFF);
    TextOutW(fdc.dc, 0, 0, wide.c_str(), int(wide.size()));
    GdiFlush();

    const auto* glyphs = static_cast<const std::uint32_t*>(bits);
    BlendCoverage(canvas, x, y, size.Width, size.Height, font.Color, [&](int col, int row) {
        std::uint32_t p = glyphs[std::size_t(row) * size.Width + col];
        return std::max({RedOf(p), GreenOf(p), BlueOf(p)});
    });
    SelectObject(fdc.dc, oldBitmap);
    DeleteObject(bitmap);
}

void CloseFonts() {
    faces.CloseAll([](HFONT face) { DeleteObject(face); });
}
