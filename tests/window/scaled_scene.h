// The scene as a room larger than it shows it by the scaling rule: smoothly
// scaled to a rectangle of the screen, black around it. For the fullscreen
// tests on X11 and Wayland alike.
#pragma once
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "game_window.h"

namespace window_test {

inline constexpr Rgb kYellowSun{255, 255, 0};

// The screen pixel that shows scene pixel (x, y)'s centre, the scene
// scaled to `scene`.
inline std::pair<int, int> OnScaledScene(const Rect& scene, int sceneX, int sceneY) {
    return {scene.x + (2 * sceneX + 1) * scene.width / (2 * kClientWidth),
            scene.y + (2 * sceneY + 1) * scene.height / (2 * kClientHeight)};
}

// `room` shows the scene scaled smoothly to `scene` (both in the shot's
// pixels): black beside it, the sky, the sea, the sun and the hull where
// the scaled scene has them, and the hull's outline mixed with the sky on
// its edge (smooth, not whole blocks).
inline Problems SmoothSceneIn(const Screenshot& s, const Rect& room, const Rect& scene) {
    Problems out;
    auto outside = [&](int x, int y) {
        return x < scene.x || x >= scene.x + scene.width || y < scene.y || y >= scene.y + scene.height;
    };
    auto blackAt = [&](int x, int y) {
        if (!outside(x, y) || s.At(x, y) == kBlack) return true;
        out.push_back("not black beside the scene at (" + std::to_string(x) + "," + std::to_string(y) + ")");
        return false;
    };
    const int right = room.x + room.width - 1, bottom = room.y + room.height - 1;
    for (int y = room.y; y <= bottom; y += 7)
        for (int x : {room.x, scene.x - 1, scene.x + scene.width, right})
            if (x >= room.x && x <= right && !blackAt(x, y)) return out;
    for (int x = room.x; x <= right; x += 7)
        for (int y : {room.y, scene.y - 1, scene.y + scene.height, bottom})
            if (y >= room.y && y <= bottom && !blackAt(x, y)) return out;
    const struct {
        int x, y;
        Rgb colour;
        const char* what;
    } points[] = {{700, 200, kSky, "sky"}, {100, 600, kSea, "sea"}, {976, 96, kYellowSun, "sun"}, {430, 345, kHull, "hull"}};
    for (const auto& p : points) {
        auto [x, y] = OnScaledScene(scene, p.x, p.y);
        if (s.At(x, y) != p.colour) {
            std::ostringstream line;
            line << "no " << p.what << " at scene (" << p.x << "," << p.y << "), screen (" << x << "," << y
                 << "): saw " << s.At(x, y);
            out.push_back(line.str());
        }
    }
    // Across the hull's left outline (a one-pixel black line at scene x 368):
    // a smooth scale shows colours between sky and black there.
    std::set<std::uint32_t> colours;
    auto [from, row] = OnScaledScene(scene, 360, 345);
    int to = OnScaledScene(scene, 376, 345).first;
    for (int x = from; x <= to; ++x) {
        Rgb c = s.At(x, row);
        colours.insert(std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b);
    }
    if (colours.size() < 4)
        out.push_back("the hull's outline is not smoothly scaled: " + std::to_string(colours.size()) +
                      " colours across it");
    return out;
}

}  // namespace window_test
