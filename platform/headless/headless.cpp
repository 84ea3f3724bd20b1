#include "headless.h"

#include <algorithm>

void THeadlessBackend::Add(TMillis atMs, TInputEvent event) { script_.emplace(atMs * 1000, std::move(event)); }

void THeadlessBackend::TypeKey(TMillis atMs, char key) {
    // The keyboard as the desktop delivers it: Return and Tab are keys of
    // their own, Space clicks a focused button when it comes up.
    if (key == '\r') return Add(atMs, {TInputEvent::Return});
    if (key == '\t') return Add(atMs, {TInputEvent::Tab});
    Add(atMs, {TInputEvent::Char, key});
    if (key == ' ') Add(atMs, {TInputEvent::SpaceUp});
}

void THeadlessBackend::ClickButtonAt(TMillis atMs, int x, int y) {
    Add(atMs, {TInputEvent::MouseDown, 0, x, y});
    Add(atMs, {TInputEvent::MouseUp, 0, x, y});
}

void THeadlessBackend::CloseMessageBoxAt(TMillis atMs) { Add(atMs, {TInputEvent::CloseBox}); }
void THeadlessBackend::CloseWindowAt(TMillis atMs) { Add(atMs, {TInputEvent::CloseWindow}); }

void THeadlessBackend::CallAt(TMillis atMs, std::function<void()> call) {
    TInputEvent event{TInputEvent::Call};
    event.call = std::move(call);
    Add(atMs, std::move(event));
}

void THeadlessBackend::PadAt(TMillis atMs, int pad, const TPadState& state) {
    TInputEvent event{TInputEvent::Pad};
    event.pad = pad;
    event.padState = state;
    Add(atMs, std::move(event));
}

bool THeadlessBackend::PollEvent(TInputEvent& event) {
    auto first = script_.begin();
    if (first == script_.end() || first->first > clock_.Now()) return false;
    event = std::move(first->second);
    script_.erase(first);
    return true;
}

TMicros THeadlessBackend::NextEventTime() { return script_.empty() ? kNever : script_.begin()->first; }

void THeadlessBackend::OpenMessageBox(const std::string& caption, const std::string& text) {
    Boxes.push_back({caption, text, clock_.Now()});
    ++open_;
    // A box that no test means to close is closed at once, as if OK were
    // pressed straight away: a test never hangs on a forgotten box. A pad's
    // buttons to come may close it.
    bool closing = std::any_of(script_.begin(), script_.end(), [](const auto& e) {
        return e.second.kind == TInputEvent::CloseBox || e.second.kind == TInputEvent::Pad;
    });
    if (!closing) script_.emplace(clock_.Now(), TInputEvent{TInputEvent::CloseBox});
}

void THeadlessBackend::CloseMessageBox() {
    if (open_ == 0) return;
    Boxes[Boxes.size() - open_].ClosedAt = clock_.Now();
    --open_;
}

void THeadlessBackend::ForgetClosedBoxes() { Boxes.erase(Boxes.begin(), Boxes.end() - long(open_)); }

THeadlessBackend& InitializeHeadless(TApplication& app) {
    auto backend = std::make_unique<THeadlessBackend>();
    THeadlessBackend& scripted = *backend;
    app.Initialize(std::move(backend));
    return scripted;
}
