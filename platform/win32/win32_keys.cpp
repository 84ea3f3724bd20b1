#include "win32_keys.h"

namespace {

// The top-row and keypad 4, 5 and 6 by scan code; 0 for any other key.
char DigitByPlace(unsigned scanCode, bool extended) {
    switch (scanCode) {
        case 0x05: return '4';
        case 0x06: return '5';
        case 0x07: return '6';
        // The arrow keys share the keypad's codes, marked extended.
        case 0x4B: return extended ? 0 : '4';
        case 0x4C: return extended ? 0 : '5';
        case 0x4D: return extended ? 0 : '6';
        default: return 0;
    }
}

bool IsChord(const TWin32Held& held) {
    bool ctrlOfItsOwn = held.control && !held.rightAlt;  // the Ctrl that comes with AltGr is not one
    return ctrlOfItsOwn || held.leftAlt || held.win;
}

}  // namespace

bool Win32KeyByPlace(unsigned scanCode, bool extended, const TWin32Held& held, char& digit) {
    digit = DigitByPlace(scanCode, extended);
    if (!digit) return false;
    if (IsChord(held)) digit = 0;
    return true;
}

std::optional<TInputEvent> Win32TypedChar(unsigned code, const TWin32Held& held) {
    if (IsChord(held)) return std::nullopt;
    if (code >= 0xDC00 && code < 0xE000) return std::nullopt;  // the second half of a pair: one '?' was enough
    switch (code) {
        case '\r': return TInputEvent{TInputEvent::Return};
        case '\t': return TInputEvent{TInputEvent::Tab};
        case '\b':
        case 0x1B: return TInputEvent{TInputEvent::Char, char(code)};
        default: break;
    }
    if (code < 32 || code == 127) return std::nullopt;
    return TInputEvent{TInputEvent::Char, code < 256 ? char(code) : '?'};
}
