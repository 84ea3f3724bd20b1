// Writes the game's icons (icon_drawing.h draws them): hicolor PNGs of every
// size a desktop asks for, and the 64 x 64 window icon as a C++ source the
// game compiles in.
// Built and run by the build; usage: make_icon ICON_DIR NAME WINDOW_ICON_CPP
// writes ICON_DIR/<n>x<n>/apps/NAME.png for every size, and the window icon.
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

bool WritePng(const std::string& path, int size, const std::vector<std::uint32_t>& argb) {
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
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) {
        std::fprintf(stderr, "make_icon: cannot compress %s\n", path.c_str());
        return false;
    }
    packed.resize(packedSize);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, std::uint32_t(size)), Put32(header, std::uint32_t(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return WriteFile(path, png.data(), png.size());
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

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icon ICON_DIR NAME WINDOW_ICON_CPP\n");
        return 2;
    }
    const std::string dir = argv[1], name = argv[2];
    for (int size : IconSizes) {
        std::string sizeDir = dir + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code error;
        std::filesystem::create_directories(sizeDir, error);
        std::vector<std::uint32_t> pixels = DrawIcon(size);
        if (!WritePng(sizeDir + "/" + name + ".png", size, pixels)) return 1;
        if (size == kWindowIconSize && !WriteWindowIcon(argv[3], size, pixels)) return 1;
    }
    return 0;
}
