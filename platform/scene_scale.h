// The finished scene shown in a room of any size: a maximised window, a
// whole screen, a browser page larger or smaller than the scene.
//
// One rule everywhere. The largest whole-number scale that fits shows each
// scene pixel as a crisp block. Where that would leave much of the room
// unused (scale 1 on a 1920 x 1080 screen, a page smaller than the scene),
// the scene is scaled up by the next whole number and then smoothly down
// to fit ("sharp bilinear"): each room pixel is the average of the scene it
// covers, so only the pixels on a block's edge mix two colours, edges stay
// clean and no stroke of a letter is lost. The rest of the room is black.
// The game never sees any of this: it paints in its own grid, and a click
// in the room is mapped back to the scene pixel under it.
#pragma once
#include <cstdint>
#include <vector>

#include "surface.h"

struct TSceneFit {
    TRect Scene;         // where the scene lies in the room, in room pixels
    int Blocks = 1;      // crisp: room pixels per scene pixel, each way
    bool Smooth = false; // true: scaled smoothly to Scene's size instead

    // The scene pixel under room pixel (x, y); false outside the scene.
    bool ToScene(int x, int y, int sceneWidth, int sceneHeight, int& sceneX, int& sceneY) const;
};

// Crisp blocks are kept while they fill at least this share of the
// largest fit, each way; below it the scene is scaled smoothly.
constexpr double kCrispShare = 0.85;

// How a scene of this size is shown in a room of this size, centred.
// An empty room gets an empty fit.
TSceneFit FitScene(int sceneWidth, int sceneHeight, int roomWidth, int roomHeight);

// Paints the room's pixels from the scene, by a fit. Keeps the weights of
// each row and column, so a frame costs only the pixels that changed.
class TSceneScaler {
public:
    // The room and the fit to paint it by (FitScene's, or one of a
    // backend's own). Weights are made anew only when the fit changes.
    void SetFit(int sceneWidth, int sceneHeight, int roomWidth, int roomHeight, const TSceneFit& fit);
    const TSceneFit& Fit() const { return fit_; }

    // The room pixels that show these scene pixels: what must be painted
    // again when they change (a smooth edge reaches one pixel further).
    TRect RoomRect(const TRect& sceneRect) const;

    // Paints `roomRect` of the room (clipped to it) into `room`, `pitch`
    // pixels a row, the room's top-left at room[0]: the scene where it
    // lies, black around it.
    void Paint(const TSurface& scene, const TRect& roomRect, TColor* room, int pitch) const;

private:
    // The scene pixels one room row or column is made of, and their
    // shares in 1/256ths (they add up to 256).
    struct Taps {
        int first = 0;
        std::vector<std::uint16_t> weights;
    };
    static std::vector<Taps> AxisTaps(int sceneLength, int roomLength);
    TColor Mix(const TSurface& scene, const Taps& column, const Taps& row) const;
    void PaintCrispRow(const TColor* sceneRow, int from, int to, TColor* out) const;

    TSceneFit fit_;
    int sceneWidth_ = 0, sceneHeight_ = 0, roomWidth_ = 0, roomHeight_ = 0;
    std::vector<Taps> columns_, rows_;  // smooth fits only, one per room pixel of Scene
};
