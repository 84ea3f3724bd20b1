// Colours as 0x00RRGGBB, the layout of the surface's pixels.
#pragma once
#include <cstdint>

using TColor = std::uint32_t;

constexpr TColor RGB(int r, int g, int b) {
    return (TColor(r) << 16) | (TColor(g) << 8) | TColor(b);
}
constexpr int RedOf(TColor c) { return (c >> 16) & 0xFF; }
constexpr int GreenOf(TColor c) { return (c >> 8) & 0xFF; }
constexpr int BlueOf(TColor c) { return c & 0xFF; }

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clAqua = RGB(0, 255, 255);
constexpr TColor clMoneyGreen = RGB(192, 220, 192);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clGray = RGB(128, 128, 128);

// System colours, with the values of the classic desktop the game was made on.
constexpr TColor clBtnFace = RGB(236, 233, 216);
constexpr TColor clActiveCaption = RGB(0, 84, 227);
constexpr TColor clWindowText = RGB(0, 0, 0);
