// Draws the game's icons: the ship on the water line over a submarine, in
// the scene's own colours, as hicolor PNGs of every size a desktop asks for,
// and the 64 x 64 window icon as a C++ source the game compiles in.
//
// Small icons are not a shrunken big one: 16, 24, 32 and 48 pixels each have
// a layout of their own with every edge on a whole pixel, so the emblem stays
// sharp and readable; 64 pixels and up are laid out in proportion and carry
// more of the scene (the sun, black outlines, a sinking bomb).
//
// Built and run by the build; usage: make_icon ICON_DIR NAME WINDOW_ICON_CPP
// writes ICON_DIR/<n>x<n>/apps/NAME.png for every size, and the window icon.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;  // 0..1, not premultiplied
};

constexpr Rgba Opaque(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }

// The scene's colours.
constexpr Rgba kSky = Opaque(0, 0, 255), kSea = Opaque(0, 255, 255);
constexpr Rgba kHull = Opaque(192, 220, 192), kDeckHouse = Opaque(255, 255, 255), kFunnel = Opaque(255, 0, 0);
constexpr Rgba kSubmarine = Opaque(192, 192, 192), kSun = Opaque(255, 255, 0), kBlack = Opaque(0, 0, 0);
// The icon's rim: sky and sea darkened, so the square keeps its edge on any panel.
constexpr Rgba kSkyRim = Opaque(0, 0, 110), kSeaRim = Opaque(0, 110, 130);

// A box in icon pixels: left, top, right, bottom (right and bottom outside).
struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    Box Inset(double d) const { return {left + d, top + d, right - d, bottom - d}; }
};

// Where everything goes at one icon size. `outline` is the width of the
// black edge the game gives every shape (0: none, too thick at that size).
struct Layout {
    int size;
    double margin, corner, rim;
    double waterLine, waterLineWidth;
    Box hull, deckHouse, funnels[3];
    double shipOutline;
    Box submarine;
    double submarineOutline;
    Box bomb;  // empty: none
    Box sun;   // empty: none
};

// Hand-tuned small sizes: every edge on a whole pixel.
const Layout kSmall[] = {
    {16, 0, 2.5, 1, 9, 1,
     {2, 7, 14, 9}, {4, 6, 12, 7}, {{5, 4, 6, 6}, {7, 4, 8, 6}, {9, 4, 10, 6}}, 0,
     {3, 11, 13, 14}, 1, {}, {}},
    {24, 1, 3.5, 1, 13, 1,
     {3, 10, 21, 13}, {6, 8, 18, 10}, {{8, 5, 10, 8}, {11, 5, 13, 8}, {14, 5, 16, 8}}, 0,
     {6, 18, 20, 21}, 1, {10, 15, 12, 17}, {}},
    {32, 1, 4.5, 1, 17, 1,
     {4, 14, 28, 17}, {8, 11, 24, 14}, {{11, 7, 13, 11}, {15, 7, 17, 11}, {19, 7, 21, 11}}, 0,
     {9, 24, 27, 28}, 1, {13, 19, 17, 23}, {}},
    {48, 2, 6.5, 1, 25, 1,
     {6, 20, 42, 25}, {11, 16, 35, 21}, {{15, 10, 19, 17}, {21, 10, 25, 17}, {27, 10, 31, 17}}, 1,
     {13, 34, 41, 41}, 1, {20, 28, 25, 33}, {37, 5, 44, 12}},
};

// Bigger sizes: the same picture in proportion to the icon, with the sun.
Layout Proportional(int size) {
    const double s = size, m = std::round(s / 32), w = s - 2 * m;
    auto at = [&](double fraction) { return std::round(m + fraction * w); };
    auto box = [&](double l, double t, double r, double b) { return Box{at(l), at(t), at(r), at(b)}; };
    Layout l{};
    l.size = size;
    l.margin = m;
    l.corner = std::round(s * 0.14);
    l.rim = std::max(1.0, std::round(s / 64));
    l.waterLineWidth = std::max(1.0, std::round(s / 128));
    l.waterLine = at(0.50);
    // The ship as the game draws it, hull 137 x 25, deck house 89 x 17,
    // funnels 17 x 25, scaled so that the hull spans 72 % of the icon.
    const double k = 0.72 / 137, hullLeft = 0.14, shipBottom = 0.50;
    auto ship = [&](double gx, double gy, double gw, double gh) {  // game pixels from the hull's top-left
        double top = shipBottom - 25 * k + gy * k;
        return box(hullLeft + gx * k, top, hullLeft + (gx + gw) * k, top + gh * k);
    };
    l.hull = ship(0, 0, 137, 25);
    l.deckHouse = ship(24, -16, 89, 17);
    l.funnels[0] = ship(40, -40, 17, 25);
    l.funnels[1] = ship(64, -40, 17, 25);
    l.funnels[2] = ship(88, -40, 17, 25);
    l.shipOutline = std::max(1.0, std::round(s / 128));
    // The submarine and the bomb are drawn larger than in the game, to be seen.
    l.submarine = box(0.30, 0.71, 0.88, 0.84);
    l.submarineOutline = l.shipOutline;
    l.bomb = box(0.455, 0.58, 0.545, 0.67);
    l.sun = box(0.74, 0.06, 0.92, 0.24);
    return l;
}

// ---- Painting: shapes sampled on a fine grid, then averaged ------------------

class Picture {
public:
    Picture(int size, int samples) : size_(size), samples_(samples), n_(size * samples), pixels_(std::size_t(n_) * n_) {}

    // Paints every sample whose centre `inside` accepts (icon pixel coordinates).
    template <typename Inside>
    void Paint(const Inside& inside, const Rgba& colour) {
        for (int y = 0; y < n_; ++y)
            for (int x = 0; x < n_; ++x) {
                double px = (x + 0.5) / samples_, py = (y + 0.5) / samples_;
                if (inside(px, py)) pixels_[std::size_t(y) * n_ + x] = colour;
            }
    }

    // Averages the samples of each pixel, weighted by their cover.
    std::vector<Rgba> Pixels() const {
        std::vector<Rgba> out(std::size_t(size_) * size_);
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x) {
                Rgba sum{};
                for (int sy = 0; sy < samples_; ++sy)
                    for (int sx = 0; sx < samples_; ++sx) {
                        const Rgba& c = pixels_[std::size_t(y * samples_ + sy) * n_ + x * samples_ + sx];
                        sum.r += c.r * c.a, sum.g += c.g * c.a, sum.b += c.b * c.a, sum.a += c.a;
                    }
                Rgba& p = out[std::size_t(y) * size_ + x];
                if (sum.a > 0) p = {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / (samples_ * samples_)};
            }
        return out;
    }

private:
    int size_, samples_, n_;
    std::vector<Rgba> pixels_;
};

bool InBox(const Box& b, double x, double y) { return x >= b.left && x < b.right && y >= b.top && y < b.bottom; }

// A box with its corners rounded by radius r.
bool InRoundedBox(const Box& b, double r, double x, double y) {
    if (!InBox(b, x, y)) return false;
    r = std::min({r, (b.right - b.left) / 2, (b.bottom - b.top) / 2});
    double cx = std::clamp(x, b.left + r, b.right - r), cy = std::clamp(y, b.top + r, b.bottom - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool InEllipse(const Box& b, double x, double y) {
    double rx = (b.right - b.left) / 2, ry = (b.bottom - b.top) / 2;
    double dx = (x - b.left - rx) / rx, dy = (y - b.top - ry) / ry;
    return dx * dx + dy * dy <= 1;
}

void Rectangle(Picture& p, const Box& b, double outline, const Rgba& fill) {
    if (outline > 0) p.Paint([&](double x, double y) { return InBox(b, x, y); }, kBlack);
    Box inner = b.Inset(outline);
    p.Paint([&](double x, double y) { return InBox(inner, x, y); }, fill);
}

// The submarine: a capsule, round at both ends, as the game paints it.
void Capsule(Picture& p, const Box& b, double outline, const Rgba& fill) {
    double radius = (b.bottom - b.top) / 2;
    if (outline > 0) p.Paint([&](double x, double y) { return InRoundedBox(b, radius, x, y); }, kBlack);
    Box inner = b.Inset(outline);
    p.Paint([&](double x, double y) { return InRoundedBox(inner, radius - outline, x, y); }, fill);
}

void Disc(Picture& p, const Box& b, double outline, const Rgba& fill) {
    if (outline > 0) p.Paint([&](double x, double y) { return InEllipse(b, x, y); }, kBlack);
    Box inner = b.Inset(outline);
    p.Paint([&](double x, double y) { return InEllipse(inner, x, y); }, fill);
}

std::vector<Rgba> Draw(const Layout& l) {
    Picture p(l.size, 8);
    const Box square{l.margin, l.margin, l.size - l.margin, l.size - l.margin};
    const Box inside = square.Inset(l.rim);
    // Sky above the water line, sea below, a darker rim around both.
    p.Paint([&](double x, double y) { return InRoundedBox(square, l.corner, x, y); }, kSkyRim);
    p.Paint([&](double x, double y) { return y >= l.waterLine && InRoundedBox(square, l.corner, x, y); }, kSeaRim);
    p.Paint([&](double x, double y) { return InRoundedBox(inside, l.corner - l.rim, x, y); }, kSky);
    p.Paint([&](double x, double y) { return y >= l.waterLine && InRoundedBox(inside, l.corner - l.rim, x, y); },
            kSea);
    if (!l.sun.Empty()) Disc(p, l.sun, l.shipOutline, kSun);
    // The sea's black top edge is the water line, as in the game.
    Box waterLine{inside.left, l.waterLine, inside.right, l.waterLine + l.waterLineWidth};
    p.Paint([&](double x, double y) { return InBox(waterLine, x, y) && InRoundedBox(inside, l.corner, x, y); }, kBlack);
    // The ship, in the game's paint order: the deck house covers the funnels' feet.
    Rectangle(p, l.hull, l.shipOutline, kHull);
    for (const Box& funnel : l.funnels) Rectangle(p, funnel, l.shipOutline, kFunnel);
    Rectangle(p, l.deckHouse, l.shipOutline, kDeckHouse);
    if (!l.bomb.Empty()) Disc(p, l.bomb, 0, kBlack);
    Capsule(p, l.submarine, l.submarineOutline, kSubmarine);
    return p.Pixels();
}

std::uint8_t Byte(double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// ---- Writing: PNG and the window icon's source ------------------------------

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

bool WritePng(const std::string& path, int size, const std::vector<Rgba>& pixels) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < size; ++x) {
            const Rgba& c = pixels[std::size_t(y) * size + x];
            raw.insert(raw.end(), {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)});
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return false;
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

bool WriteWindowIcon(const std::string& path, int size, const std::vector<Rgba>& pixels) {
    std::string text =
        "// Drawn by make_icon: the game's window icon.\n"
        "#include \"window_icon.h\"\n\n"
        "const int WindowIconSize = " + std::to_string(size) + ";\n"
        "const std::uint32_t WindowIconPixels[] = {\n";
    char word[16];
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Rgba& c = pixels[i];
        std::uint32_t argb = std::uint32_t(Byte(c.a)) << 24 | std::uint32_t(Byte(c.r)) << 16 |
                             std::uint32_t(Byte(c.g)) << 8 | Byte(c.b);
        std::snprintf(word, sizeof word, "0x%08X,", argb);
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
    constexpr int kWindowIconSize = 64;
    std::vector<Layout> layouts(std::begin(kSmall), std::end(kSmall));
    for (int size : {64, 128, 256}) layouts.push_back(Proportional(size));
    for (const Layout& l : layouts) {
        std::string sizeDir = dir + "/" + std::to_string(l.size) + "x" + std::to_string(l.size) + "/apps";
        std::error_code error;
        std::filesystem::create_directories(sizeDir, error);
        std::vector<Rgba> pixels = Draw(l);
        if (!WritePng(sizeDir + "/" + name + ".png", l.size, pixels)) return 1;
        if (l.size == kWindowIconSize && !WriteWindowIcon(argv[3], l.size, pixels)) return 1;
    }
    return 0;
}
