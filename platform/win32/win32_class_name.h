// The name a game window's class is registered under on Windows.
#pragma once
#include <string>

#include "form.h"

// The form's derived type as it is named, without its namespace
// ("TForm1"): what Win32 calls the window's class.
std::string WindowClassName(const TForm& form);
