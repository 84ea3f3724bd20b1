// What the window received, as text for the key tests' tables: characters
// as they are, the named inputs in angle brackets.
#pragma once
#include <string>

#include "backend.h"

inline std::string Describe(const TEventQueue& events) {
    std::string out;
    for (const TInputEvent& e : events) {
        switch (e.kind) {
            case TInputEvent::Char: out += e.ch; break;
            case TInputEvent::Return: out += "<Return>"; break;
            case TInputEvent::Tab: out += "<Tab>"; break;
            case TInputEvent::SpaceUp: out += "<SpaceUp>"; break;
            case TInputEvent::CloseBox: out += "<CloseBox>"; break;
            case TInputEvent::ToggleFullscreen: out += "<Fullscreen>"; break;
            default: out += "<other>"; break;
        }
    }
    return out;
}
