// A failure of the platform, in words a player understands: what could not
// be done and why ("cannot open a window: the display \":0\" cannot be
// reached"). The application shows it once, on stderr and in a box.
#pragma once
#include <stdexcept>

struct TPlatformError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
