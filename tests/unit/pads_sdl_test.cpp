// Linux's pads through SDL's game controllers, with SDL's virtual pads:
// what a pad costs must not grow with the time it has been plugged in.
#include <gtest/gtest.h>

#include <SDL.h>

#include "linux/pads_sdl.h"

namespace {

// Makes the next poll look at every joystick, as a device that comes or goes
// does. A removal of no joystick: SDL's own watch of added ones would ask
// about the pad itself.
void TellSomethingWent() {
    SDL_Event event{};
    event.type = SDL_JOYDEVICEREMOVED;
    event.jdevice.which = -1;
    SDL_PushEvent(&event);
}

int PlugVirtualPad(SDL_JoystickType type) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = type;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Kelvaro test pad";
    return SDL_JoystickAttachVirtualEx(&desc);
}

// SDL learns a mapping for a pad outside its database each time it is asked
// whether a joystick is a game controller: a poll that asks about pads it
// has open already grows SDL's list of mappings, its memory and the time
// each later question takes, for as long as the pad stays plugged in.
TEST(SdlPads, PollingAPluggedInPadForHoursAddsNothingToSdl) {
    TSdlPads pads([] {});
    ASSERT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), Uint32(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
    int index = PlugVirtualPad(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_GE(index, 0) << SDL_GetError();
    TEventQueue events;
    TellSomethingWent();
    pads.Poll(events);
    const int mappings = SDL_GameControllerNumMappings();
    for (int i = 0; i < 5000; ++i) {
        TellSomethingWent();
        pads.Poll(events);
    }
    EXPECT_EQ(SDL_GameControllerNumMappings(), mappings) << "SDL was asked about the open pad again and again";
    SDL_JoystickDetachVirtual(index);
}

// The virtual pad steers once it is open: it is opened, and read, at the
// poll after it is plugged in.
TEST(SdlPads, APadPluggedInIsReadAtTheNextPoll) {
    TSdlPads pads([] {});
    int index = PlugVirtualPad(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    TEventQueue events;
    TellSomethingWent();
    pads.Poll(events);
    TInputEvent event;
    ASSERT_TRUE(events.Pop(event)) << "the new pad was not read";
    EXPECT_EQ(event.kind, TInputEvent::Pad);
    EXPECT_EQ(event.padState.buttons, unsigned(kPadSouth));
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
}

}  // namespace
