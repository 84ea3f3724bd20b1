#include "win32_pads.h"

#include "xinput_state.h"

static_assert(kXInputUp == XINPUT_GAMEPAD_DPAD_UP && kXInputRight == XINPUT_GAMEPAD_DPAD_RIGHT &&
              kXInputStart == XINPUT_GAMEPAD_START && kXInputBack == XINPUT_GAMEPAD_BACK &&
              kXInputLeftShoulder == XINPUT_GAMEPAD_LEFT_SHOULDER && kXInputA == XINPUT_GAMEPAD_A &&
              kXInputY == XINPUT_GAMEPAD_Y);

namespace {

// While a pad is connected it is read this often: a packet number that
// has not moved costs next to nothing.
constexpr TMicros kPollInterval = 8000;
// A device plugged in becomes an XInput pad some time later: its slot is
// looked at every so often for a while. Looking at an empty slot costs
// XInput a search of the devices, so only then.
constexpr TMicros kLookInterval = 250000;
constexpr TMicros kLookFor = 3000000;

}  // namespace

TXInputPads::TXInputPads() {
    for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
        dll_ = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (dll_) break;
    }
    if (dll_) getState_ = reinterpret_cast<GetState>(reinterpret_cast<void*>(GetProcAddress(dll_, "XInputGetState")));
    if (!getState_) next_ = kNever;
}

TXInputPads::~TXInputPads() {
    if (dll_) FreeLibrary(dll_);
}

void TXInputPads::DevicesChanged(TMicros now) {
    if (!getState_) return;
    lookUntil_ = now + kLookFor;
    next_ = now;
}

void TXInputPads::Poll(TMicros now, TEventQueue& out) {
    if (now < next_) return;
    bool looking = !lookedAtStart_ || now < lookUntil_, any = false;
    lookedAtStart_ = true;
    for (DWORD i = 0; i < 4; ++i) {
        Slot& slot = slots_[i];
        if (!slot.connected && !looking) continue;
        XINPUT_STATE read{};
        bool connected = getState_(i, &read) == ERROR_SUCCESS;
        any = any || connected;
        if (!connected) {
            if (slot.connected) out.PushPad(int(i), {});
            slot = {};
            continue;
        }
        if (slot.connected && slot.packet == read.dwPacketNumber) continue;
        const XINPUT_GAMEPAD& g = read.Gamepad;
        TPadState state = XInputPadState(g.wButtons, g.bLeftTrigger, g.bRightTrigger, g.sThumbLX);
        if (!(state == slot.state)) out.PushPad(int(i), state);
        slot = {true, read.dwPacketNumber, state};
    }
    next_ = any ? now + kPollInterval : now < lookUntil_ ? now + kLookInterval : kNever;
}
