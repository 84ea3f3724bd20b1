// The game's icon, drawn for one size: the ship on the water line over a
// submarine, in the scene's own colours.
//
// Small icons are not a shrunken big one: 16, 24, 32 and 48 pixels each have
// a layout of their own with every edge on a whole pixel, so the emblem stays
// sharp and readable; 64 pixels and up are laid out in proportion and carry
// more of the scene (the sun, black outlines, a sinking bomb).
#pragma once
#include <cstdint>
#include <vector>

// The sizes a desktop asks for (hicolor), in pixels each way.
inline constexpr int IconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The icon at one of IconSizes: 0xAARRGGBB (not premultiplied), row after row.
std::vector<std::uint32_t> DrawIcon(int size);

// The same icon for launchers that cut it to a shape of their own (a web
// app's "maskable" icon): full bleed, the emblem within the central circle
// of 80 % of the width. Sizes of 64 pixels and up.
std::vector<std::uint32_t> DrawMaskableIcon(int size);
