// The SDL desktop's game window after a resize, on SDL's offscreen driver:
// the window keeps showing the scene, fitted to its new size, until the
// scene is repainted, which a blast holds back for a while.
#include <gtest/gtest.h>

#include <SDL.h>

#include "form.h"
#include "sdl_window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// SDL's video start-up loads system libraries that keep what they allocate
// past their unloading. That is theirs, not the window's: the leak check
// looks away during this test.
struct SdlStartUpNotChecked {
#if defined(__SANITIZE_ADDRESS__)
    SdlStartUpNotChecked() { __lsan_disable(); }
    ~SdlStartUpNotChecked() { __lsan_enable(); }
#endif
};

// What the window shows at a point, as the colour the game painted.
TColor Shown(SDL_Window* window, int x, int y) {
    SDL_Surface* pixels = SDL_GetWindowSurface(window);
    Uint32 raw = 0;
    SDL_LockSurface(pixels);
    SDL_memcpy(&raw, static_cast<Uint8*>(pixels->pixels) + y * pixels->pitch + x * 4, 4);
    SDL_UnlockSurface(pixels);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(raw, pixels->format, &r, &g, &b);
    return RGB(r, g, b);
}

TEST(SdlWindow, AResizeKeepsTheSceneShownUntilItIsRepainted) {
    [[maybe_unused]] SdlStartUpNotChecked unchecked;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // The window's own pixels, as the game asks for them: no renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        TForm form(200, 100);
        TSurface& scene = form.Surface();
        for (int y = 0; y < 100; ++y) scene.FillSpan(y, 0, 200, clRed);  // the blast, say
        TSdlWindow window(form, TVideoDriver::Other);
        window.Present(scene, {{0, 0, 200, 100}});
        ASSERT_EQ(Shown(window.Sdl(), 100, 50), clRed);

        // 1.5 times would fit: the scene is scaled to 300 x 150, centred, black either side.
        SDL_SetWindowSize(window.Sdl(), 400, 150);
        ASSERT_TRUE(window.Refit());
        EXPECT_EQ(Shown(window.Sdl(), 200, 75), clRed) << "the scene was blanked";
        EXPECT_EQ(Shown(window.Sdl(), 51, 1), clRed);
        EXPECT_EQ(Shown(window.Sdl(), 348, 148), clRed);
        EXPECT_EQ(Shown(window.Sdl(), 49, 75), clBlack) << "left of the scene";
        EXPECT_EQ(Shown(window.Sdl(), 350, 75), clBlack) << "right of the scene";
        EXPECT_EQ(window.ToScene(349, 149), (TScenePoint{199, 99}));
        EXPECT_EQ(window.ToScene(30, 75), TScenePoint{}) << "a click on the black landed on the scene";
    }
    SDL_Quit();
}

}  // namespace
