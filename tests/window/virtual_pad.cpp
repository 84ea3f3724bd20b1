// Preloaded into the game by the tests to stand for gamepads: once the game
// starts SDL's game controllers, SDL's virtual joysticks are plugged in and
// driven, inside the game, by the lines the test writes to the pipe named by
// KELVARO_TEST_PAD:
//   plug                      a new pad, numbered from 1
//   press N BUTTON            SDL's name of the button: a, b, start, dpleft ...
//   release N BUTTON
//   axis N AXIS VALUE         leftx, lefty ..., -32768 to 32767
//   tap N BUTTON              pressed, and let go once the game has looked
//   nudge N AXIS VALUE        moved, and back to 0 once the game has looked
// A tap or nudge is seen exactly once, however slow the game or the test:
// a side held while the test looks at the screen would repeat.
//   unplug N
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<SDL_Joystick*> pads;  // the driving thread's alone

SDL_Joystick* Plug() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Kelvaro test pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    return index < 0 ? nullptr : SDL_JoystickOpen(index);
}

// What to let go after the game's next look at its pads.
std::mutex lettingGoMutex;
std::vector<std::function<void()>> lettingGo;

void LetGoAfterTheNextLook(std::function<void()> letGo) {
    std::lock_guard lock(lettingGoMutex);
    lettingGo.push_back(std::move(letGo));
}

SDL_Joystick* Pad(int number) { return number >= 1 && number <= int(pads.size()) ? pads[number - 1] : nullptr; }

void Obey(const std::string& line) {
    std::istringstream words(line);
    std::string verb, name;
    int number = 0, value = 0;
    words >> verb >> number >> name >> value;
    SDL_Joystick* pad = Pad(number);
    if (verb == "plug") {
        pads.push_back(Plug());
    } else if (verb == "unplug" && pad) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == SDL_JoystickInstanceID(pad)) SDL_JoystickDetachVirtual(i);
        SDL_JoystickClose(pad);
        pads[number - 1] = nullptr;
    } else if ((verb == "press" || verb == "release") && pad) {
        SDL_JoystickSetVirtualButton(pad, SDL_GameControllerGetButtonFromString(name.c_str()), verb == "press");
    } else if (verb == "axis" && pad) {
        SDL_JoystickSetVirtualAxis(pad, SDL_GameControllerGetAxisFromString(name.c_str()), Sint16(value));
    } else if (verb == "tap" && pad) {
        SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
        SDL_JoystickSetVirtualButton(pad, button, 1);
        LetGoAfterTheNextLook([pad, button] { SDL_JoystickSetVirtualButton(pad, button, 0); });
    } else if (verb == "nudge" && pad) {
        SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name.c_str());
        SDL_JoystickSetVirtualAxis(pad, axis, Sint16(value));
        LetGoAfterTheNextLook([pad, axis] { SDL_JoystickSetVirtualAxis(pad, axis, 0); });
    } else {
        std::fprintf(stderr, "kelvaro-test: the virtual pad does not know \"%s\"\n", line.c_str());
    }
}

void Drive(std::string pipe) {
    FILE* orders = std::fopen(pipe.c_str(), "r");
    if (!orders) return;
    char line[256];
    while (std::fgets(line, sizeof line, orders)) {
        std::string order(line);
        while (!order.empty() && order.back() == '\n') order.pop_back();
        if (!order.empty()) Obey(order);
    }
    std::fclose(orders);
}

}  // namespace

extern "C" int SDL_InitSubSystem(Uint32 flags) {
    using Init = int (*)(Uint32);
    static Init real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
    int result = real(flags);
    static bool driving = false;
    const char* pipe = std::getenv("KELVARO_TEST_PAD");
    if (result == 0 && (flags & SDL_INIT_GAMECONTROLLER) && pipe && !driving) {
        driving = true;
        std::thread(Drive, std::string(pipe)).detach();
    }
    return result;
}

// The game looks at its pads right after this: what a tap pressed before it
// is seen now, and let go for the look after.
extern "C" void SDL_GameControllerUpdate(void) {
    using Update = void (*)(void);
    static Update real = reinterpret_cast<Update>(dlsym(RTLD_NEXT, "SDL_GameControllerUpdate"));
    std::vector<std::function<void()>> letGo;
    {
        std::lock_guard lock(lettingGoMutex);
        letGo.swap(lettingGo);
    }
    real();
    for (auto& each : letGo) each();
}
