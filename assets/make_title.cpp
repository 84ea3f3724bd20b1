// make_title.cpp - draws Kelvaro's title picture, assets/title.jpg.
//
// Rebuild the picture from the repository root with:
//   g++ -std=c++20 -O2 -Wall -Wextra assets/make_title.cpp -ljpeg -o /tmp/make_title
//   /tmp/make_title assets/title.jpg
//
// Only the standard library and libjpeg are used. The lettering comes from the
// little stroke font below: each glyph is a few lines and elliptic arcs on a
// grid (baseline y = 0, x-height 5, capitals 7, y pointing up), drawn as
// round-ended pen strokes with anti-aliased edges.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int W = 1088, H = 750;        // size of the picture
constexpr int VisW = 1073;              // width the game window actually shows
constexpr double Pi = 3.14159265358979323846;

struct Pt { double x, y; };
using Stroke = std::vector<Pt>;
struct Glyph { double width; std::vector<Stroke> strokes; };

Stroke line(Pt a, Pt b) { return {a, b}; }

// Elliptic arc from angle a0 to a1 in degrees (counter-clockwise positive).
Stroke arc(double cx, double cy, double rx, double ry, double a0, double a1) {
    Stroke s;
    const int n = std::max(8, int(std::abs(a1 - a0) / 5));
    for (int i = 0; i <= n; ++i) {
        const double a = (a0 + (a1 - a0) * i / n) * Pi / 180;
        s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return s;
}

// Only the characters the title picture needs.
Glyph glyph(char c) {
    switch (c) {
    case 'B': return {4.4, {line({0, 0}, {0, 7}), line({0, 7}, {2.5, 7}),
                            arc(2.5, 5.25, 1.75, 1.75, 90, -90), line({2.5, 3.5}, {0, 3.5}),
                            arc(2.6, 1.75, 1.8, 1.75, 90, -90), line({2.6, 0}, {0, 0})}};
    case 'K': return {4.4, {line({0, 0}, {0, 7}), line({4.2, 7}, {0, 2.6}), line({1.5, 4.1}, {4.4, 0})}};
    case 'O': return {5.0, {arc(2.5, 3.5, 2.5, 3.5, 0, 360)}};
    case 'P': return {4.2, {line({0, 0}, {0, 7}), line({0, 7}, {2.3, 7}),
                            arc(2.3, 5.1, 1.9, 1.9, 90, -90), line({2.3, 3.2}, {0, 3.2})}};
    case 'a': return {4.0, {arc(2, 2.5, 2, 2.5, 0, 360), line({4, 5}, {4, 0})}};
    case 'e': return {4.0, {line({0, 2.5}, {4, 2.5}), arc(2, 2.5, 2, 2.5, 0, 315)}};
    case 'k': return {3.8, {line({0, 0}, {0, 7.5}), line({3.6, 5}, {0, 1.8}), line({1.3, 3}, {3.8, 0})}};
    case 'l': return {0.0, {line({0, 0}, {0, 7.5})}};
    case 'n': return {4.0, {line({0, 0}, {0, 5}), arc(2, 3, 2, 2, 180, 0), line({4, 3}, {4, 0})}};
    case 'o': return {4.0, {arc(2, 2.5, 2, 2.5, 0, 360)}};
    case 'r': return {3.4, {line({0, 0}, {0, 5}), arc(2.2, 2.7, 2.2, 2.3, 180, 50)}};
    case 's': return {3.8, {arc(1.9, 3.75, 1.8, 1.25, 15, 270), arc(1.9, 1.25, 1.8, 1.25, 90, -165)}};
    case 't': return {2.8, {line({1, 6.5}, {1, 1}), arc(2.2, 1, 1.2, 1, 180, 290), line({0, 5}, {2.8, 5})}};
    case 'v': return {4.2, {line({0, 5}, {2.1, 0}), line({2.1, 0}, {4.2, 5})}};
    case 'y': return {4.2, {line({0, 5}, {2.05, 0}), line({4.2, 5}, {1.1, -2.2})}};
    case '(': return {1.4, {arc(2.6, 2.6, 2.6, 5.2, 118, 242)}};
    case ')': return {1.4, {arc(-1.2, 2.6, 2.6, 5.2, 62, -62)}};
    case '0': return {4.0, {arc(2, 3.5, 2, 3.5, 0, 360)}};
    case '2': return {4.0, {arc(2, 5.1, 1.95, 1.9, 160, -35), line({3.6, 4.01}, {0, 0}), line({0, 0}, {4, 0})}};
    case '3': return {4.0, {arc(2, 5.25, 1.9, 1.75, 150, -90), arc(2, 1.75, 2, 1.75, 90, -150)}};
    default:  return {2.4, {}};  // space
    }
}

struct Rgb { double r, g, b; };
using Mask = std::vector<float>;   // coverage 0..1 per pixel

// Renders `text` with `unit` pixels per font unit and a pen `pen` units wide,
// centred horizontally in the visible area of the window, baseline at y.
Mask drawText(const std::string& text, double unit, double pen, double baseline) {
    std::vector<Stroke> strokes;
    double x = 0, minX = 1e9, maxX = -1e9;
    for (char c : text) {
        const Glyph g = glyph(c);
        for (Stroke s : g.strokes) {
            for (Pt& p : s) {
                p.x += x;
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
            }
            strokes.push_back(s);
        }
        x += g.width + 1.4 + pen;
    }
    const double r = pen * unit / 2;
    const double left = (VisW - (maxX - minX) * unit) / 2 - minX * unit;

    Mask m(W * H, 0.0f);
    for (const Stroke& s : strokes) {
        for (size_t i = 0; i + 1 < s.size(); ++i) {
            const Pt a{left + s[i].x * unit, baseline - s[i].y * unit};
            const Pt b{left + s[i + 1].x * unit, baseline - s[i + 1].y * unit};
            const int x0 = std::max(0, int(std::min(a.x, b.x) - r - 2));
            const int x1 = std::min(W - 1, int(std::max(a.x, b.x) + r + 2));
            const int y0 = std::max(0, int(std::min(a.y, b.y) - r - 2));
            const int y1 = std::min(H - 1, int(std::max(a.y, b.y) + r + 2));
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            for (int py = y0; py <= y1; ++py) {
                for (int px = x0; px <= x1; ++px) {
                    const double qx = px + 0.5 - a.x, qy = py + 0.5 - a.y;
                    const double t = len2 > 0 ? std::clamp((qx * dx + qy * dy) / len2, 0.0, 1.0) : 0.0;
                    const double d = std::hypot(qx - t * dx, qy - t * dy);
                    const float cover = float(std::clamp(r + 0.5 - d, 0.0, 1.0));
                    float& dst = m[py * W + px];
                    dst = std::max(dst, cover);
                }
            }
        }
    }
    return m;
}

// Blends colour(y) into the picture through the mask, shifted by (ox, oy).
void paint(std::vector<Rgb>& img, const Mask& m, const std::function<Rgb(int)>& colour,
           double opacity, int ox = 0, int oy = 0) {
    for (int y = 0; y < H; ++y) {
        const Rgb c = colour(y);
        for (int x = 0; x < W; ++x) {
            const int sx = x - ox, sy = y - oy;
            if (sx < 0 || sy < 0 || sx >= W || sy >= H) continue;
            const double a = m[sy * W + sx] * opacity;
            if (a <= 0) continue;
            Rgb& p = img[y * W + x];
            p = {p.r + (c.r - p.r) * a, p.g + (c.g - p.g) * a, p.b + (c.b - p.b) * a};
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.jpg\n", argv[0]);
        return 2;
    }

    // Night-blue ground, a little lighter towards the bottom.
    std::vector<Rgb> img(W * H);
    for (int y = 0; y < H; ++y) {
        const double t = double(y) / (H - 1);
        for (int x = 0; x < W; ++x) img[y * W + x] = {0, 20 * t, 60 + 50 * t};
    }

    // Title: warm white fading to pale gold, with a soft drop shadow.
    const double titleBase = 300, titleUnit = 20;
    const Mask title = drawText("Kelvaro", titleUnit, 1.1, titleBase);
    auto shadow = [](int) { return Rgb{0, 0, 20}; };
    auto gold = [&](int y) {
        const double t = std::clamp((y - (titleBase - 7.5 * titleUnit)) / (7.5 * titleUnit), 0.0, 1.0);
        return Rgb{255 - 5 * t, 250 - 35 * t, 225 - 105 * t};
    };
    paint(img, title, shadow, 0.6, 5, 6);
    paint(img, title, gold, 1.0);

    // The maker's banner.
    const Mask banner = drawText("By Ostrevan (2003)", 6, 1.0, 400);
    paint(img, banner, shadow, 0.5, 2, 3);
    paint(img, banner, [](int) { return Rgb{235, 238, 250}; }, 1.0);

    // A thin wave under the banner, fading out at both ends.
    const double waveY = 478, waveAmp = 7, waveLen = 120;
    const double waveX0 = VisW * 0.2, waveX1 = VisW * 0.8;
    for (int x = int(waveX0); x <= int(waveX1); ++x) {
        const double cx = x + 0.5, u = (cx - waveX0) / (waveX1 - waveX0);
        const double env = std::sin(Pi * std::clamp(u, 0.0, 1.0));
        const double k = 2 * Pi / waveLen;
        const double yc = waveY + waveAmp * std::sin(k * cx);
        const double slope = waveAmp * k * std::cos(k * cx);
        for (int y = int(waveY - waveAmp - 4); y <= int(waveY + waveAmp + 4); ++y) {
            const double d = std::abs(y + 0.5 - yc) / std::sqrt(1 + slope * slope);
            const double a = std::clamp(1.5 - d, 0.0, 1.0) * env * 0.85;
            Rgb& p = img[y * W + x];
            p = {p.r + (140 - p.r) * a, p.g + (185 - p.g) * a, p.b + (240 - p.b) * a};
        }
    }

    // A quiet hint further down.
    const Mask hint = drawText("Press any key", 3.2, 0.9, 600);
    paint(img, hint, [](int) { return Rgb{150, 172, 215}; }, 1.0);

    // Write a baseline JFIF 1.01 JPEG.
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = W;
    cinfo.image_height = H;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    jpeg_start_compress(&cinfo, TRUE);

    std::vector<JSAMPLE> row(W * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < W; ++x) {
            const Rgb& p = img[y * W + x];
            row[x * 3 + 0] = JSAMPLE(std::lround(std::clamp(p.r, 0.0, 255.0)));
            row[x * 3 + 1] = JSAMPLE(std::lround(std::clamp(p.g, 0.0, 255.0)));
            row[x * 3 + 2] = JSAMPLE(std::lround(std::clamp(p.b, 0.0, 255.0)));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
    return 0;
}
