#include "pads_sdl.h"

#include <string>
#include <vector>

namespace {

struct TButtonBit {
    SDL_GameControllerButton button;
    unsigned bit;
};

constexpr TButtonBit kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, kPadSouth},
    {SDL_CONTROLLER_BUTTON_B, kPadEast},
    {SDL_CONTROLLER_BUTTON_X, kPadWest},
    {SDL_CONTROLLER_BUTTON_Y, kPadNorth},
    {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
    {SDL_CONTROLLER_BUTTON_GUIDE, kPadGuide},
    {SDL_CONTROLLER_BUTTON_START, kPadStart},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftStickButton},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightStickButton},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
};

constexpr Sint16 kTriggerHalfWay = 16384;

}  // namespace

TPadState SdlPadState(SDL_GameController* controller) {
    TPadState state;
    for (const TButtonBit& b : kButtons)
        if (SDL_GameControllerGetButton(controller, b.button)) state.buttons |= b.bit;
    if (SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >= kTriggerHalfWay)
        state.buttons |= kPadLeftTrigger;
    if (SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >= kTriggerHalfWay)
        state.buttons |= kPadRightTrigger;
    float x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX) / 32767.0f;
    state.stickX = x < -1 ? -1 : x;
    return state;
}

TSdlPads::TSdlPads(std::function<void()> wake) : wake_(std::move(wake)) {
    // The pads are read when the watch says so, not at every pump of SDL's
    // events; and they steer whichever window has the keyboard, as on the
    // other systems.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    open_ = true;
    // The states are read, not queued as events; only a pad that comes or
    // goes is told, from whichever thread finds it, so that the UI thread
    // looks (SDL's virtual pads are plugged in that way).
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
    SDL_EventState(SDL_JOYDEVICEADDED, SDL_ENABLE);
    SDL_EventState(SDL_JOYDEVICEREMOVED, SDL_ENABLE);
    SDL_AddEventWatch(Plugged, this);
    watch_ = TDeviceWatch::Start([this] { Changed(); });
}

TSdlPads::~TSdlPads() {
    watch_.reset();
    if (!open_) return;
    SDL_DelEventWatch(Plugged, this);
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void TSdlPads::Changed() {
    changed_.store(true);
    wake_();
}

int SDLCALL TSdlPads::Plugged(void* self, SDL_Event* event) {
    if (event->type == SDL_JOYDEVICEADDED || event->type == SDL_JOYDEVICEREMOVED)
        static_cast<TSdlPads*>(self)->Changed();
    return 0;
}

void TSdlPads::Poll(TEventQueue& out) {
    if (!open_ || !changed_.exchange(false)) return;
    SDL_GameControllerUpdate();
    SDL_FlushEvents(SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED);  // told already
    for (auto it = pads_.begin(); it != pads_.end();) {
        if (SDL_GameControllerGetAttached(it->second.controller)) {
            ++it;
            continue;
        }
        out.PushPad(it->first, {});
        SDL_GameControllerClose(it->second.controller);
        it = pads_.erase(it);
    }
    // SDL is asked about a joystick once, when it comes: for a pad outside
    // its database each question adds a mapping to SDL's list, which then
    // grows, and slows every later question, for as long as it is plugged in.
    std::set<SDL_JoystickID> present;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        present.insert(id);
        if (asked_.count(id)) continue;
        asked_.insert(id);
        if (!SDL_IsGameController(i)) continue;
        if (SDL_GameController* controller = SDL_GameControllerOpen(i)) pads_[id] = {controller, {}};
    }
    asked_ = std::move(present);  // an id is never given again: forget those gone
    std::vector<std::string> devices;
    bool unseen = false;
    for (auto& [id, pad] : pads_) {
        TPadState now = SdlPadState(pad.controller);
        if (!(now == pad.state)) out.PushPad(id, now);
        pad.state = now;
        const char* path = SDL_GameControllerPath(pad.controller);
        if (path && *path) devices.push_back(path);
        else unseen = true;
    }
    if (watch_) watch_->Watch(devices, unseen);
}
