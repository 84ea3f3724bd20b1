// Text in a browser: the game thread's own canvas draws the letters in the
// fonts the browser has (a family it lacks falls back to its sans-serif),
// and their coverage is blended onto the surface as on every system.
#include <vector>

#include "text.h"
#include "text_blend.h"
#include "web.h"

namespace {

struct Measured {
    int width = 0, height = 0, ascent = 0;
};

Measured Measure(const TFont& font, const std::string& text) {
    int out[3] = {0, 0, 0};
    kelvaro_measure_text(font.Name.c_str(), font.Height, font.Bold ? 1 : 0, text.c_str(), out);
    return {out[0], out[1], out[2]};
}

}  // namespace

TTextSize MeasureText(const TFont& font, const std::string& text) {
    Measured m = Measure(font, text);
    return {m.width, m.height};
}

void DrawText(TCanvas& canvas, const TFont& font, int x, int y, const std::string& text) {
    if (text.empty()) return;
    Measured m = Measure(font, text);
    if (m.width <= 0 || m.height <= 0) return;
    if (TRect{x, y, x + m.width, y + m.height}.Intersect(canvas.Clip()).Empty()) return;
    std::vector<std::uint8_t> coverage(std::size_t(m.width) * m.height, 0);
    kelvaro_draw_text(font.Name.c_str(), font.Height, font.Bold ? 1 : 0, text.c_str(), m.width, m.height, m.ascent,
                      coverage.data());
    BlendCoverage(canvas, x, y, m.width, m.height, font.Color,
                  [&](int col, int row) { return int(coverage[std::size_t(row) * m.width + col]); });
}

// The browser keeps its fonts; nothing of ours stays open.
void CloseFonts() {}
