// Draws the game's desktop icon from its title picture: the picture scaled
// down into a 128 x 128 square, written as a PNG; and, when asked, the same
// at 64 x 64 as C++ source for the window's own icon (window_icon.h).
// Built and run by the build; usage: make_icon title.jpg kelvaro.png [window_icon.cpp]
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int Size = 128;
constexpr int WindowSize = 64;

std::vector<std::uint8_t> ReadFile(const char* path) {
    std::vector<std::uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        std::uint8_t buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

std::uint32_t Crc(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    Put32(png, std::uint32_t(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    Put32(png, Crc(body.data(), body.size()));
}

// A zlib stream of stored (uncompressed) blocks: simple, and valid PNG.
std::vector<std::uint8_t> Stored(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> z = {0x78, 0x01};
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(std::uint8_t(n)), z.push_back(std::uint8_t(n >> 8));
        z.push_back(std::uint8_t(~n)), z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
        if (last) break;
    }
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    Put32(z, (b << 16) | a);
    return z;
}

// The visible part of the picture, 1073 x 721, averaged down to a square
// of `size`; above and below, the picture's top and bottom rows go on.
// RGB bytes, row after row (each row led by PNG's filter byte when asked).
std::vector<std::uint8_t> Scaled(const std::vector<std::uint8_t>& rgb, int w, int h, int size, bool pngRows) {
    const int visibleW = std::min(w, 1073), visibleH = std::min(h, 721);
    const int bandH = size * visibleH / visibleW, bandTop = (size - bandH) / 2;
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        if (pngRows) raw.push_back(0);  // no filter
        int band = std::clamp(y - bandTop, 0, bandH - 1);
        int y0 = band * visibleH / bandH, y1 = std::max(y0 + 1, (band + 1) * visibleH / bandH);
        if (y < bandTop) y1 = y0 + 1;
        if (y >= bandTop + bandH) y0 = y1 - 1;
        for (int x = 0; x < size; ++x) {
            std::array<long, 3> sum{};
            int x0 = x * visibleW / size, x1 = (x + 1) * visibleW / size;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c) sum[c] += rgb[(std::size_t(sy) * w + sx) * 3 + c];
            long n = long(x1 - x0) * (y1 - y0);
            for (int c = 0; c < 3; ++c) raw.push_back(std::uint8_t(sum[c] / n));
        }
    }
    return raw;
}

// The window icon as C++ source: 0xAARRGGBB, row after row.
bool WriteWindowIcon(const char* path, const std::vector<std::uint8_t>& rgb) {
    FILE* out = std::fopen(path, "w");
    if (!out) return false;
    std::fprintf(out, "// Drawn by make_icon from the title picture.\n#include \"window_icon.h\"\n\n");
    std::fprintf(out, "const int WindowIconSize = %d;\nconst std::uint32_t WindowIconPixels[] = {\n", WindowSize);
    for (int i = 0; i < WindowSize * WindowSize; ++i) {
        const std::uint8_t* p = &rgb[std::size_t(i) * 3];
        std::fprintf(out, "0xFF%02X%02X%02Xu,%s", p[0], p[1], p[2], i % 8 == 7 ? "\n" : " ");
    }
    std::fprintf(out, "};\n");
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_icon title.jpg icon.png [window_icon.cpp]\n");
        return 2;
    }
    std::vector<std::uint8_t> jpeg = ReadFile(argv[1]);
    if (jpeg.empty()) {
        std::fprintf(stderr, "make_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    int w = int(info.output_width), h = int(info.output_height);
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &rgb[std::size_t(info.output_scanline) * w * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);

    std::vector<std::uint8_t> raw = Scaled(rgb, w, h, Size, true);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, Size), Put32(header, Size);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", Stored(raw));
    Chunk(png, "IEND", {});
    FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(png.data(), 1, png.size(), out) != png.size()) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fclose(out);
    if (argc == 4 && !WriteWindowIcon(argv[3], Scaled(rgb, w, h, WindowSize, false))) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
