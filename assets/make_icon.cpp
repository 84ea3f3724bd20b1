// Writes the game's icons (icon_drawing.h draws them): hicolor PNGs of every
// size a desktop asks for, the 64 x 64 window icon as a C++ source the game
// compiles in, and for Windows one .ico holding every size.
// Built and run by the build; usage: make_icon ICON_DIR NAME WINDOW_ICON_CPP [ICO]
// writes ICON_DIR/<n>x<n>/apps/NAME.png for every size, the window icon,
// and the .ico if asked for; make_icon --web DIR writes the web app's icons.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "icon_drawing.h"

namespace {

constexpr int kWindowIconSize = 64;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    Put32(png, std::uint32_t(data.size()));
    std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Put32(png, std::uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

bool WriteFile(const std::string& path, const void* data, std::size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    bool ok = out && std::fwrite(data, 1, size, out) == size;
    if (out) ok = std::fclose(out) == 0 && ok;
    if (!ok) std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
    return ok;
}

std::vector<std::uint8_t> EncodePng(int size, const std::vector<std::uint32_t>& argb) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < size; ++x) {
            std::uint32_t c = argb[std::size_t(y) * size + x];
            raw.insert(raw.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), std::uint8_t(c >> 24)});
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return {};
    packed.resize(packedSize);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, std::uint32_t(size)), Put32(header, std::uint32_t(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return png;
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// One size as Windows' icons have always held it: a 32-bit bitmap, bottom
// row first, twice as high as wide for the transparency mask below it.
std::vector<std::uint8_t> EncodeIconBitmap(int size, const std::vector<std::uint32_t>& argb) {
    std::vector<std::uint8_t> out;
    PutLe(out, 40, 4);  // BITMAPINFOHEADER
    PutLe(out, std::uint32_t(size), 4);
    PutLe(out, std::uint32_t(size * 2), 4);
    PutLe(out, 1, 2);   // planes
    PutLe(out, 32, 2);  // bits per pixel
    for (int i = 0; i < 6; ++i) PutLe(out, 0, 4);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) PutLe(out, argb[std::size_t(y) * size + x], 4);  // B, G, R, A
    const int maskRow = (size + 31) / 32 * 4;
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(std::size_t(maskRow), 0);
        for (int x = 0; x < size; ++x)
            if ((argb[std::size_t(y) * size + x] >> 24) < 128) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Every size in one file: bitmaps for the small ones, which any Windows
// reads, and PNG for 256 pixels, as Windows' own large icons are kept.
bool WriteIco(const std::string& path, const std::vector<std::vector<std::uint32_t>>& pictures) {
    std::vector<std::vector<std::uint8_t>> images;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        int size = IconSizes[i];
        images.push_back(size >= 256 ? EncodePng(size, pictures[i]) : EncodeIconBitmap(size, pictures[i]));
        if (images.back().empty()) return false;
    }
    std::vector<std::uint8_t> ico;
    PutLe(ico, 0, 2);
    PutLe(ico, 1, 2);  // an icon, not a cursor
    PutLe(ico, std::uint32_t(images.size()), 2);
    std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        int size = IconSizes[i];
        ico.push_back(std::uint8_t(size >= 256 ? 0 : size));  // 0 stands for 256
        ico.push_back(std::uint8_t(size >= 256 ? 0 : size));
        ico.push_back(0);  // no palette
        ico.push_back(0);
        PutLe(ico, 1, 2);
        PutLe(ico, 32, 2);
        PutLe(ico, std::uint32_t(images[i].size()), 4);
        PutLe(ico, offset, 4);
        offset += std::uint32_t(images[i].size());
    }
    for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
    return WriteFile(path, ico.data(), ico.size());
}

bool WriteWindowIcon(const std::string& path, int size, const std::vector<std::uint32_t>& argb) {
    std::string text =
        "// Drawn by make_icon: the game's window icon.\n"
        "#include \"window_icon.h\"\n\n"
        "const int WindowIconSize = " + std::to_string(size) + ";\n"
        "const std::uint32_t WindowIconPixels[] = {\n";
    char word[16];
    for (std::size_t i = 0; i < argb.size(); ++i) {
        std::snprintf(word, sizeof word, "0x%08X,", unsigned(argb[i]));
        text += word;
        text += (i + 1) % 8 == 0 ? "\n" : " ";
    }
    text += "};\n";
    return WriteFile(path, text.data(), text.size());
}

}  // namespace

// The web app's icons: 192 and 512 pixels, and a maskable 512.
int WriteWebIcons(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    struct WebIcon {
        const char* name;
        int size;
        std::vector<std::uint32_t> (*draw)(int);
    };
    for (const WebIcon& icon : {WebIcon{"icon-192.png", 192, DrawIcon}, WebIcon{"icon-512.png", 512, DrawIcon},
                                WebIcon{"icon-maskable-512.png", 512, DrawMaskableIcon}}) {
        std::vector<std::uint8_t> png = EncodePng(icon.size, icon.draw(icon.size));
        if (png.empty() || !WriteFile(dir + "/" + icon.name, png.data(), png.size())) return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--web") return WriteWebIcons(argv[2]);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: make_icon ICON_DIR NAME WINDOW_ICON_CPP [ICO]\n       make_icon --web DIR\n");
        return 2;
    }
    const std::string dir = argv[1], name = argv[2];
    std::vector<std::vector<std::uint32_t>> pictures;
    for (int size : IconSizes) {
        std::string sizeDir = dir + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code error;
        std::filesystem::create_directories(sizeDir, error);
        std::vector<std::uint32_t> pixels = DrawIcon(size);
        std::vector<std::uint8_t> png = EncodePng(size, pixels);
        std::string path = sizeDir + "/" + name + ".png";
        if (png.empty()) std::fprintf(stderr, "make_icon: cannot compress %s\n", path.c_str());
        if (png.empty() || !WriteFile(path, png.data(), png.size())) return 1;
        if (size == kWindowIconSize && !WriteWindowIcon(argv[3], size, pixels)) return 1;
        pictures.push_back(std::move(pixels));
    }
    if (argc == 5 && !WriteIco(argv[4], pictures)) return 1;
    return 0;
}
