#include "sdl_boxes.h"

#include <algorithm>

#include "box_picture.h"
#include "x11/x11.h"

// A message box: caption, text, one OK button.
struct TSdlBoxes::Box {
    SDL_Window* window = nullptr;
    unsigned long xWindow = 0;  // on X11
    std::unique_ptr<TBoxPicture> picture;
    int scale = 1;  // window pixels per box pixel, each way: the game window's
};

TSdlBoxes::TSdlBoxes(TVideoDriver driver) : driver_(driver) {}

TSdlBoxes::~TSdlBoxes() {
    while (!boxes_.empty()) CloseNewest();
}

void TSdlBoxes::Open(const std::string& caption, const std::string& text, const TFont& font, SDL_Window* owner,
                     int scale) {
    auto box = std::make_unique<Box>();
    box->picture = std::make_unique<TBoxPicture>(caption, text, font);
    box->scale = scale;
    int width = box->picture->Width(), height = box->picture->Height();
    // Sized, placed and the game's before it shows, like the game window.
    box->window = WindowFor(caption, owner, width * scale, height * scale);
    if (!box->window) throw TPlatformError("cannot open a message box: " + SdlReason());
    // Painted first: setting up its surface may give it a new X window
    // (as for the game window), and what follows belongs to that one.
    Paint(*box);
    box->xWindow = X11WindowOf(box->window);
    // Transient for the game window: above the game, not above every
    // other application.
    if (owner) SDL_SetWindowModalFor(box->window, owner);
    SDL_ShowWindow(box->window);
    RaiseWithKeyboard(box->window, driver_);
    boxes_.push_back(std::move(box));
}

SDL_Window* TSdlBoxes::CloseNewest() {
    if (boxes_.empty()) return nullptr;
    SDL_DestroyWindow(boxes_.back()->window);
    boxes_.pop_back();
    return boxes_.empty() ? nullptr : boxes_.back()->window;
}

// A box window, centred on the screen the game is on, not yet shown.
SDL_Window* TSdlBoxes::WindowFor(const std::string& caption, SDL_Window* owner, int width, int height) {
    int screen = owner ? std::max(0, SDL_GetWindowDisplayIndex(owner)) : 0;
    int centred = int(SDL_WINDOWPOS_CENTERED_DISPLAY(screen));
    return SDL_CreateWindow(caption.c_str(), centred, centred, width, height, SDL_WINDOW_HIDDEN);
}

TSdlBoxes::Box* TSdlBoxes::Find(Uint32 windowId) const {
    for (auto& box : boxes_)
        if (SDL_GetWindowID(box->window) == windowId) return box.get();
    return nullptr;
}

SDL_Window* TSdlBoxes::NewestWindow() const { return boxes_.empty() ? nullptr : boxes_.back()->window; }

unsigned long TSdlBoxes::NewestXWindow() const { return boxes_.empty() ? 0 : boxes_.back()->xWindow; }

void TSdlBoxes::Paint(Box& box) {
    box.picture->Paint();
    TSurface& face = box.picture->Surface();
    SDL_Surface* target = SDL_GetWindowSurface(box.window);
    if (!target) return;
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(face.Row(0), face.Width(), face.Height(), 32, face.Width() * 4,
                                                           SDL_PIXELFORMAT_RGB888);
    if (box.scale == 1) SDL_BlitSurface(view, nullptr, target, nullptr);
    else SDL_BlitScaled(view, nullptr, target, nullptr);  // nearest: crisp blocks like the scene
    SDL_FreeSurface(view);
    SDL_UpdateWindowSurface(box.window);
}

bool TSdlBoxes::TranslateMouse(const SDL_MouseButtonEvent& m, TEventQueue& out) {
    Box* box = Find(m.windowID);
    if (!box) return false;
    if (m.button == SDL_BUTTON_LEFT &&
        box->picture->ClosedByClick(m.type == SDL_MOUSEBUTTONDOWN, m.x / box->scale, m.y / box->scale))
        out.Push(TInputEvent::CloseBox);
    return true;
}

bool TSdlBoxes::TranslateWindow(const SDL_WindowEvent& w, TEventQueue& out) {
    Box* box = Find(w.windowID);
    if (!box) return false;
    if (w.event == SDL_WINDOWEVENT_CLOSE) out.Push(TInputEvent::CloseBox);
    if (w.event == SDL_WINDOWEVENT_EXPOSED) Paint(*box);
    return true;
}
