/*
 * Fits a scene into a room, maps room points back to scene pixels and paints the room. FitScene
 * chooses between whole-number blocks and smooth scaling; SetFit stores the chosen fit and, for a
 * smooth one, prepares weights for each column and row. RoomRect and Paint read that stored state,
 * so SetFit must come first, and again whenever either size changes.
 */
#include "scene_scale.h"

#include <algorithm>
#include <cmath>

namespace {

TRect Centred(int width, int height, int roomWidth, int roomHeight) {
    int left = (roomWidth - width) / 2, top = (roomHeight - height) / 2;
    return {left, top, left + width, top + height};
}

// a * b / c rounded down, and up, for the non-negative sizes here.
int MulDivDown(int a, int b, int c) { return int(std::int64_t(a) * b / c); }
int MulDivUp(int a, int b, int c) { return int((std::int64_t(a) * b + c - 1) / c); }

}  // namespace

TSceneFit FitScene(int sceneWidth, int sceneHeight, int roomWidth, int roomHeight) {
    if (sceneWidth <= 0 || sceneHeight <= 0 || roomWidth <= 0 || roomHeight <= 0) return {};
    double most = std::min(double(roomWidth) / sceneWidth, double(roomHeight) / sceneHeight);
    int blocks = int(most);
    // A 640 x 480 scene in a 1920 x 1080 room gives most = 2.25 and blocks = 2; 2 is at least 0.85
    // * 2.25 = 1.91, so it stays crisp. In 1200 x 900, most is 1.875 and 1 falls short of 1.59, so
    // it goes smooth.
    if (blocks >= 1 && blocks >= kCrispShare * most)
        return {Centred(sceneWidth * blocks, sceneHeight * blocks, roomWidth, roomHeight), blocks, false};
    // The side that fits tightest fills the room; the other keeps the scene's shape.
    int width = roomWidth, height = roomHeight;
    // Compares the two ratios by cross-multiplying in 64 bits, which avoids rounding and overflow.
    // The computed side is kept at 1 or more, so a very flat scene doesn't vanish.
    if (std::int64_t(roomWidth) * sceneHeight <= std::int64_t(roomHeight) * sceneWidth)
        height = std::max(1, int(std::lround(double(roomWidth) * sceneHeight / sceneWidth)));
    else
        width = std::max(1, int(std::lround(double(roomHeight) * sceneWidth / sceneHeight)));
    return {Centred(width, height, roomWidth, roomHeight), 1, true};
}

bool TSceneFit::ToScene(int x, int y, int sceneWidth, int sceneHeight, int& sceneX, int& sceneY) const {
    if (!Scene.Contains(x, y)) return false;
    // By the room pixel's centre: the scene pixel that covers most of it.
    sceneX = MulDivDown(2 * (x - Scene.Left) + 1, sceneWidth, 2 * (Scene.Right - Scene.Left));
    // The doubled offset plus one is at most 2 * height - 1, so the result stays below
    // sceneHeight. With 3 scene rows on 2 room rows, offset 1 gives 3 * 3 / 4 = 2.
    sceneY = MulDivDown(2 * (y - Scene.Top) + 1, sceneHeight, 2 * (Scene.Bottom - Scene.Top));
    return true;
}

void TSceneScaler::SetFit(int sceneWidth, int sceneHeight, int roomWidth, int roomHeight, const TSceneFit& fit) {
    // The room's size is left out because weights depend only on the scene's size and the fit; it
    // is still stored below, since Paint clips to it.
    bool same = fit.Scene == fit_.Scene && fit.Blocks == fit_.Blocks && fit.Smooth == fit_.Smooth &&
                sceneWidth == sceneWidth_ && sceneHeight == sceneHeight_;
    fit_ = fit;
    roomWidth_ = roomWidth;
    roomHeight_ = roomHeight;
    if (same) return;
    sceneWidth_ = sceneWidth;
    sceneHeight_ = sceneHeight;
    columns_.clear();
    rows_.clear();
    if (!fit.Smooth || fit.Scene.Empty()) return;
    columns_ = AxisTaps(sceneWidth, fit.Scene.Right - fit.Scene.Left);
    rows_ = AxisTaps(sceneHeight, fit.Scene.Bottom - fit.Scene.Top);
}

// Room pixel i covers scene [i*S/R, (i+1)*S/R); in units of 1/R of a scene
// pixel that is [i*S, (i+1)*S), and scene pixel j covers [j*R, (j+1)*R).
// Each scene pixel's share is its overlap, out of S.
std::vector<TSceneScaler::Taps> TSceneScaler::AxisTaps(int sceneLength, int roomLength) {
    std::vector<Taps> taps(roomLength);
    const std::int64_t S = sceneLength, R = roomLength;
    for (std::int64_t i = 0; i < R; ++i) {
        std::int64_t from = i * S, to = (i + 1) * S;
        Taps& t = taps[i];
        t.first = int(from / R);
        int largest = 0, total = 0;
        for (std::int64_t j = t.first; j * R < to && j < S; ++j) {
            std::int64_t overlap = std::min(to, (j + 1) * R) - std::max(from, j * R);
            // Rounds down, so the sum can fall short of 256. With S = 3 and R = 2, room pixel 0
            // has overlaps 2 and 1, giving 170 and 85; the missing 1 goes to the largest, making
            // 171.
            t.weights.push_back(std::uint16_t(overlap * 256 / S));
            total += t.weights.back();
            if (t.weights.back() > t.weights[largest]) largest = int(t.weights.size()) - 1;
        }
        t.weights[largest] += std::uint16_t(256 - total);  // what rounding left over
    }
    return taps;
}

TRect TSceneScaler::RoomRect(const TRect& r) const {
    const TRect& s = fit_.Scene;
    if (s.Empty() || r.Empty()) return {};
    if (!fit_.Smooth)
        return {s.Left + r.Left * fit_.Blocks, s.Top + r.Top * fit_.Blocks, s.Left + r.Right * fit_.Blocks,
                s.Top + r.Bottom * fit_.Blocks};
    int w = s.Right - s.Left, h = s.Bottom - s.Top;
    // Rounds outward so that a room pixel only partly covered by the changed area is included.
    // With 3 scene columns on 2 room columns, column 1 alone yields room columns 0 to 2, the end
    // excluded.
    return TRect{s.Left + MulDivDown(r.Left, w, sceneWidth_), s.Top + MulDivDown(r.Top, h, sceneHeight_),
                 s.Left + MulDivUp(r.Right, w, sceneWidth_), s.Top + MulDivUp(r.Bottom, h, sceneHeight_)}
        .Intersect(s);
}

TColor TSceneScaler::Mix(const TSurface& scene, const Taps& column, const Taps& row) const {
    std::uint32_t red = 0, green = 0, blue = 0;
    for (std::size_t dy = 0; dy < row.weights.size(); ++dy) {
        const TColor* line = scene.Row(row.first + int(dy)) + column.first;
        for (std::size_t dx = 0; dx < column.weights.size(); ++dx) {
            // Both sets of weights add up to 256, so these products add up to 65536. A channel
            // therefore reaches at most 255 * 65536, which with kHalf added still fits in 32 bits.
            std::uint32_t w = std::uint32_t(row.weights[dy]) * column.weights[dx];
            red += w * RedOf(line[dx]);
            green += w * GreenOf(line[dx]);
            blue += w * BlueOf(line[dx]);
        }
    }
    constexpr std::uint32_t kHalf = 1u << 15;
    return RGB(int((red + kHalf) >> 16), int((green + kHalf) >> 16), int((blue + kHalf) >> 16));
}

void TSceneScaler::Paint(const TSurface& scene, const TRect& roomRect, TColor* room, int pitch) const {
    const TRect area = roomRect.Intersect({0, 0, roomWidth_, roomHeight_});
    if (area.Empty()) return;
    const TRect& s = fit_.Scene;
    // The part of each room row that shows the scene; black either side.
    const int from = std::clamp(s.Left, area.Left, area.Right), to = std::clamp(s.Right, from, area.Right);
    for (int y = area.Top; y < area.Bottom; ++y) {
        TColor* out = room + std::size_t(y) * pitch;
        if (y < s.Top || y >= s.Bottom) {
            std::fill(out + area.Left, out + area.Right, clBlack);
            continue;
        }
        std::fill(out + area.Left, out + from, clBlack);
        std::fill(out + to, out + area.Right, clBlack);
        if (fit_.Smooth) {
            const Taps& row = rows_[y - s.Top];
            for (int x = from; x < to; ++x) out[x] = Mix(scene, columns_[x - s.Left], row);
        } else if (y > area.Top && (y - s.Top) % fit_.Blocks != 0) {
            // The same scene row as the room row above: a copy of it.
            std::copy(out - pitch + from, out - pitch + to, out + from);
        } else {
            // Reached on a block's first row and on the area's top row, whose upper neighbour this
            // call has not painted and so cannot be copied.
            PaintCrispRow(scene.Row((y - s.Top) / fit_.Blocks), from, to, out);
        }
    }
}

// Room pixels [from, to) of one row, each scene pixel Blocks room pixels wide.
void TSceneScaler::PaintCrispRow(const TColor* sceneRow, int from, int to, TColor* out) const {
    const int blocks = fit_.Blocks, offset = from - fit_.Scene.Left;
    const TColor* in = sceneRow + offset / blocks;
    if (blocks == 1) {
        std::copy(in, in + (to - from), out + from);
        return;
    }
    // The area may begin inside a block, so the first run can be shorter. With blocks = 3 and
    // offset = 4, it starts in scene pixel 1 at phase 1 and fills 2 room pixels before full blocks
    // follow.
    int x = from, phase = offset % blocks;
    while (x < to) {
        const int end = std::min(to, x + blocks - phase);
        std::fill(out + x, out + end, *in++);
        x = end;
        phase = 0;
    }
}
