#include "jpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
    auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
    (*info->err->format_message)(info, trap->message);
    std::longjmp(trap->escape, 1);
}

void OnWarning(j_common_ptr, int) {}

}  // namespace

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, TPicture& out, std::string& error) {
    out = {};
    jpeg_decompress_struct info{};
    ErrorTrap trap{};
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = OnError;
    trap.manager.emit_message = OnWarning;
    // Nothing below that setjmp skips over owns memory of its own but `out`.
    if (setjmp(trap.escape)) {
        error = trap.message;
        jpeg_destroy_decompress(&info);
        out = {};
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.Width = int(info.output_width);
    out.Height = int(info.output_height);
    out.Pixels.resize(std::size_t(out.Width) * out.Height);
    std::vector<JSAMPLE> row(std::size_t(out.Width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        int y = int(info.output_scanline);
        jpeg_read_scanlines(&info, rows, 1);
        for (int x = 0; x < out.Width; ++x) {
            const JSAMPLE* p = &row[std::size_t(x) * 3];
            out.Pixels[std::size_t(y) * out.Width + x] = RGB(p[0], p[1], p[2]);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}
