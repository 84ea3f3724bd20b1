// The open faces of each system's text file (sdl/sdl_text.cpp,
// win32/text_gdi.cpp): one per family, height and weight, opened at first
// use and kept until CloseFonts. A face that could not be opened is kept
// too, as null, so that it is asked for once. Text is drawn on the UI
// thread only; the lock keeps the cache honest anyway.
#pragma once
#include <compare>
#include <map>
#include <mutex>
#include <string>

#include "text.h"

template <class Face>
class TFaceCache {
public:
    // The face for `font`; `open(font)` opens it the first time.
    template <class Open>
    Face Get(const TFont& font, Open open) {
        std::lock_guard lock(mutex_);
        Key key{font.Name, font.Height, font.Bold};
        auto it = faces_.find(key);
        if (it != faces_.end()) return it->second;
        Face face = open(font);
        faces_[key] = face;
        return face;
    }

    // Closes every face that was opened, with `close(face)`.
    template <class Close>
    void CloseAll(Close close) {
        std::lock_guard lock(mutex_);
        for (auto& [key, face] : faces_)
            if (face) close(face);
        faces_.clear();
    }

private:
    struct Key {
        std::string name;
        int height;
        bool bold;
        auto operator<=>(const Key&) const = default;
    };
    std::mutex mutex_;
    std::map<Key, Face> faces_;
};
