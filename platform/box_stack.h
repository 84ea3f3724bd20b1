// Message boxes that the system shows on its own (Windows' MessageBoxW on
// a thread of its own, the page's <dialog>s), and that the player closes
// there, in any order. The application hears of them newest first, once
// each (backend.h: CloseMessageBox closes the newest): a box closed under
// another is told once those above it are gone.
#pragma once
#include <vector>

#include "backend.h"

class TBoxStack {
public:
    // A new box on top: its number (1, 2, ...).
    int Open();
    // The newest box goes (the application closes it); a box below that
    // the player has closed meanwhile is told now.
    void CloseNewest(TEventQueue& out);
    // The player closed box `number` (a box already gone is no matter).
    void ClosedByPlayer(int number, TEventQueue& out);
    // The newest box the player has not closed, which has the keyboard;
    // 0 when there is none.
    int Showing() const;
    bool Empty() const { return boxes_.empty(); }
    int Newest() const { return boxes_.empty() ? 0 : boxes_.back().number; }

private:
    void TellIfNewestClosed(TEventQueue& out);

    struct Box {
        int number = 0;
        bool closed = false;  // by the player
        bool told = false;    // and the application has been told
    };
    std::vector<Box> boxes_;  // the newest last
    int opened_ = 0;
};
