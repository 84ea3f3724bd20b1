// The icon's drawing: a layout per size, shapes sampled on a fine grid.
#include "icon_drawing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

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

// For launchers that cut every icon to a shape of their own (a circle, a
// squircle): the sky and sea fill the whole square, and the emblem shrinks
// towards the centre until all of it, the sun too, lies in the circle of
// 80 % of the width that every such shape keeps.
Layout Maskable(int size) {
    Layout l = Proportional(size);
    const double centre = size / 2.0, k = 0.7;
    auto in = [&](double v) { return std::round(centre + (v - centre) * k); };
    for (Box* b : {&l.hull, &l.deckHouse, &l.funnels[0], &l.funnels[1], &l.funnels[2], &l.submarine, &l.bomb, &l.sun})
        *b = {in(b->left), in(b->top), in(b->right), in(b->bottom)};
    l.waterLine = in(l.waterLine);
    l.margin = l.corner = l.rim = 0;
    return l;
}

std::uint32_t Byte(double v) { return std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

std::vector<std::uint32_t> Argb(const std::vector<Rgba>& pixels) {
    std::vector<std::uint32_t> out;
    for (const Rgba& c : pixels) out.push_back(Byte(c.a) << 24 | Byte(c.r) << 16 | Byte(c.g) << 8 | Byte(c.b));
    return out;
}

}  // namespace

std::vector<std::uint32_t> DrawIcon(int size) {
    const Layout* small = nullptr;
    for (const Layout& l : kSmall)
        if (l.size == size) small = &l;
    if (!small && size < 64) throw std::invalid_argument("no icon layout for " + std::to_string(size) + " pixels");
    return Argb(Draw(small ? *small : Proportional(size)));
}

std::vector<std::uint32_t> DrawMaskableIcon(int size) {
    if (size < 64) throw std::invalid_argument("no maskable icon layout for " + std::to_string(size) + " pixels");
    return Argb(Draw(Maskable(size)));
}
