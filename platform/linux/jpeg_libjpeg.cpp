#include "jpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the setjmp of the stage that was running. The
// jump skips every destructor on its way, so the stages below (each with a
// setjmp) hold nothing but C data; the C++ objects live in DecodeJpeg, whose
// frame the jump never leaves.
struct Decoder {
    jpeg_decompress_struct info;
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
    bool damaged;  // libjpeg went on over bad or missing data
};

void OnError(j_common_ptr info) {
    auto* decoder = reinterpret_cast<Decoder*>(info->client_data);
    (*info->err->format_message)(info, decoder->message);
    std::longjmp(decoder->escape, 1);
}

// Level -1 is a warning: corrupt data or a picture that ends early, which
// libjpeg would show half grey. Such a picture is not shown at all.
void OnMessage(j_common_ptr info, int level) {
    auto* decoder = reinterpret_cast<Decoder*>(info->client_data);
    if (level >= 0 || decoder->damaged) return;
    decoder->damaged = true;
    (*info->err->format_message)(info, decoder->message);
}

// Reads the header and readies the decompression; false on an error.
bool Begin(Decoder& d, const std::uint8_t* data, std::size_t size) {
    if (setjmp(d.escape)) return false;
    jpeg_create_decompress(&d.info);
    d.info.client_data = &d;
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.info, TRUE);
    d.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.info);
    return !d.damaged;
}

// Decodes every row into `pixels` (Width x Height); false on an error.
bool ReadRows(Decoder& d, TColor* pixels) {
    if (setjmp(d.escape)) return false;
    const int width = int(d.info.output_width);
    // Freed by jpeg_destroy_decompress, on every path.
    JSAMPARRAY row = (*d.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.info), JPOOL_IMAGE,
                                                 JDIMENSION(width) * d.info.output_components, 1);
    while (d.info.output_scanline < d.info.output_height) {
        TColor* out = pixels + std::size_t(d.info.output_scanline) * width;
        jpeg_read_scanlines(&d.info, row, 1);
        for (int x = 0; x < width; ++x) {
            const JSAMPLE* p = &row[0][std::size_t(x) * 3];
            out[x] = RGB(p[0], p[1], p[2]);
        }
    }
    jpeg_finish_decompress(&d.info);
    return !d.damaged;
}

}  // namespace

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, TPicture& out, std::string& error) {
    out = {};
    Decoder d{};
    d.info.err = jpeg_std_error(&d.manager);
    d.manager.error_exit = OnError;
    d.manager.emit_message = OnMessage;
    d.info.client_data = &d;
    bool decoded = Begin(d, data, size);
    if (decoded) {
        out.Width = int(d.info.output_width);
        out.Height = int(d.info.output_height);
        out.Pixels.resize(std::size_t(out.Width) * out.Height);
        decoded = ReadRows(d, out.Pixels.data());
    }
    jpeg_destroy_decompress(&d.info);
    if (decoded) return true;
    error = d.message;
    out = {};
    return false;
}
