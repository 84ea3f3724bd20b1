/*
 * Holds back the player's close of a covered box: with 1 and 2 open, closing 1 queues nothing
 * until CloseNewest pops 2.
 */
#include "box_stack.h"

int TBoxStack::Open() {
    boxes_.push_back({++opened_});
    return opened_;
}

void TBoxStack::CloseNewest(TEventQueue& out) {
    if (boxes_.empty()) return;
    boxes_.pop_back();
    TellIfNewestClosed(out);
}

void TBoxStack::ClosedByPlayer(int number, TEventQueue& out) {
    for (Box& box : boxes_)
        if (box.number == number) box.closed = true;
    TellIfNewestClosed(out);
}

int TBoxStack::Showing() const {
    for (auto box = boxes_.rbegin(); box != boxes_.rend(); ++box)
        if (!box->closed) return box->number;
    return 0;
}

void TBoxStack::TellIfNewestClosed(TEventQueue& out) {
    if (boxes_.empty()) return;
    Box& newest = boxes_.back();
    // Without told, a repeated close would queue a second CloseBox, and the application would
    // close the box below too.
    if (!newest.closed || newest.told) return;
    newest.told = true;
    out.Push(TInputEvent::CloseBox);
}
