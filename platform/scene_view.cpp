/*
 * Shows the scene in a room of pixels, repainting only what changed. Show and ShowAll first bring
 * the fit up to date, then paint through the scaler; Show paints the whole room after a new fit
 * and otherwise just the changed parts, mapped to room pixels. ToScene and RoomRects rely on the
 * sizes and fit the last such call left. RoomsToTry stands apart and lists room sizes, largest
 * first.
 */
#include "scene_view.h"

#include <algorithm>

#include "scene_scale.h"

namespace {

// Little-endian RGBA: red in the lowest byte, alpha opaque.
TColor ToRgba(TColor c) {
    // Red 0x11, green 0x22 and blue 0x33 give 0xFF332211, which lies in little-endian memory as 11
    // 22 33 FF.
    return 0xFF000000u | (TColor(BlueOf(c)) << 16) | (TColor(GreenOf(c)) << 8) | TColor(RedOf(c));
}

}  // namespace

TSceneView::TSceneView() : scaler_(std::make_unique<TSceneScaler>()) {}
TSceneView::~TSceneView() = default;

bool TSceneView::Fit(const TSurface& scene, int roomWidth, int roomHeight) {
    if (fitted_ && scene.Width() == sceneWidth_ && scene.Height() == sceneHeight_ && roomWidth == roomWidth_ &&
        roomHeight == roomHeight_)
        return false;
    fitted_ = true;
    sceneWidth_ = scene.Width();
    sceneHeight_ = scene.Height();
    roomWidth_ = roomWidth;
    roomHeight_ = roomHeight;
    scaler_->SetFit(sceneWidth_, sceneHeight_, roomWidth_, roomHeight_,
                    FitScene(sceneWidth_, sceneHeight_, roomWidth_, roomHeight_));
    return true;
}

std::vector<TRect> TSceneView::RoomRects(const std::vector<TRect>& changed) const {
    std::vector<TRect> rects;
    const TRect scene{0, 0, sceneWidth_, sceneHeight_}, room{0, 0, roomWidth_, roomHeight_};
    for (const TRect& r : changed) {
        TRect shown = scaler_->RoomRect(r.Intersect(scene)).Intersect(room);
        if (!shown.Empty()) rects.push_back(shown);
    }
    return rects;
}

void TSceneView::PaintRoom(const TSurface& scene, const std::vector<TRect>& rects, const TRoom& room) const {
    if (!room.Pixels) return;
    for (const TRect& r : rects) {
        // Clipped to the smaller of this room and the fitted one, so a buffer smaller than the fit
        // is not written past its Width or Height.
        const TRect area = r.Intersect({0, 0, std::min(room.Width, roomWidth_), std::min(room.Height, roomHeight_)});
        if (area.Empty()) continue;
        scaler_->Paint(scene, area, room.Pixels, room.Pitch);
        // Converted in place, right after Paint has rewritten the area: where rects overlap, the
        // second pass starts from fresh scene colours and does not swap red and blue back.
        if (room.Order != TPixelOrder::Rgba) continue;
        for (int y = area.Top; y < area.Bottom; ++y) {
            TColor* row = room.Pixels + std::size_t(y) * room.Pitch;
            std::transform(row + area.Left, row + area.Right, row + area.Left, ToRgba);
        }
    }
}

std::vector<TRect> TSceneView::Show(const TSurface& scene, const std::vector<TRect>& changed, const TRoom& room) {
    std::vector<TRect> rects = Fit(scene, room.Width, room.Height) ? std::vector<TRect>{{0, 0, room.Width, room.Height}}
                                                                   : RoomRects(changed);
    PaintRoom(scene, rects, room);
    return rects;
}

void TSceneView::ShowAll(const TSurface& scene, const TRoom& room) {
    Fit(scene, room.Width, room.Height);
    PaintRoom(scene, {{0, 0, room.Width, room.Height}}, room);
}

TScenePoint TSceneView::ToScene(int roomX, int roomY) const {
    TScenePoint p;
    if (!fitted_ || !scaler_->Fit().ToScene(roomX, roomY, sceneWidth_, sceneHeight_, p.X, p.Y)) return {};
    return p;
}

TRect TSceneView::SceneInRoom() const { return scaler_->Fit().Scene; }

std::vector<TSize> RoomsToTry(int windowWidth, int windowHeight, int sceneWidth, int sceneHeight) {
    std::vector<TSize> rooms;
    if (windowWidth <= 0 || windowHeight <= 0) return rooms;
    double width = windowWidth, height = windowHeight;
    // For a 1920 x 1080 window and an 800 x 600 scene: 1920 x 1080, 1440 x 810, 1080 x 607, then
    // 800 x 600 from the line after the loop, as 455 rows would be too few.
    for (;;) {
        int w = int(width), h = int(height);
        if (w <= sceneWidth || h <= sceneHeight || w < 1 || h < 1) break;
        rooms.push_back({w, h});
        width *= 0.75;
        height *= 0.75;
    }
    rooms.push_back({std::min(windowWidth, sceneWidth), std::min(windowHeight, sceneHeight)});
    return rooms;
}
