// Typed text as the desktops deliver it (UTF-8), taken apart into the
// characters the window receives: one per code point.
#pragma once

// Calls `each(codePoint)` for each code point of `utf8`, in order.
template <class Each>
void ForEachCodePoint(const char* utf8, Each each) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        unsigned cp = *p;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        if (extra) cp &= 0x3F >> extra;
        ++p;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
        each(cp);
    }
}

// The character a code point gives the window: Latin-1 as it is, anything
// beyond as '?'.
inline char WindowChar(unsigned codePoint) { return codePoint < 256 ? char(codePoint) : '?'; }
