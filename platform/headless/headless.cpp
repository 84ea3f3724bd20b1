#include "headless.h"

#include <algorithm>

namespace {

// The key that types a character, as the desktops report it.
struct TTyping {
    char typed;
    TKey key;
};

constexpr TTyping kTypings[] = {
    {'4', TKey::Top4},   {'5', TKey::Top5},       {'6', TKey::Top6},    {'\r', TKey::Return},
    {'\t', TKey::Tab},   {' ', TKey::Space},      {'\b', TKey::Backspace}, {'\x1b', TKey::Escape},
};

TKey KeyTyping(char typed) {
    for (const TTyping& t : kTypings)
        if (t.typed == typed) return t.key;
    return TKey::Other;
}

}  // namespace

void THeadlessBackend::Add(TMillis atMs, TInputEvent event) {
    script_.emplace(atMs * 1000, Scripted{std::move(event)});
}

void THeadlessBackend::KeyAt(TMillis atMs, const TKeyEvent& key, const std::string& text) {
    script_.emplace(atMs * 1000, Scripted{{}, true, key, text});
}

void THeadlessBackend::TypeKey(TMillis atMs, char typed) {
    TKey key = KeyTyping(typed);
    KeyAt(atMs, {key, TKeyAction::Down}, std::string(1, typed));
    KeyAt(atMs, {key, TKeyAction::Up});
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
    while (translated_.Empty()) {
        auto first = script_.begin();
        if (first == script_.end() || first->first > clock_.Now()) return false;
        Scripted due = std::move(first->second);
        script_.erase(first);
        if (!due.isKey) {
            event = std::move(due.event);
            return true;
        }
        Translate(due);
    }
    return translated_.Pop(event);
}

// A key at its moment, as a desktop hands it on: to the box if one is open.
void THeadlessBackend::Translate(const Scripted& key) {
    TKeyTarget target = KeyTarget(TKeyTarget::Main, open_ > 0);
    TKeyUse use = policy_.Key(key.key, target, translated_);
    if (use == TKeyUse::Typed) policy_.Text(key.text.c_str(), target, translated_);
}

TMicros THeadlessBackend::NextEventTime() {
    if (!translated_.Empty()) return clock_.Now();
    return script_.empty() ? kNever : script_.begin()->first;
}

// A close, a pad's buttons, or a key that closes a box as the policy has it.
bool THeadlessBackend::MayCloseBox(const Scripted& input) const {
    if (!input.isKey) return input.event.kind == TInputEvent::CloseBox || input.event.kind == TInputEvent::Pad;
    TInputPolicy asked = policy_;  // a copy: asking changes nothing
    TEventQueue meaning;
    asked.Key(input.key, TKeyTarget::Box, meaning);
    auto closes = [](const TInputEvent& e) { return e.kind == TInputEvent::CloseBox; };
    return std::any_of(meaning.begin(), meaning.end(), closes);
}

void THeadlessBackend::OpenMessageBox(const std::string& caption, const std::string& text) {
    Boxes.push_back({caption, text, clock_.Now()});
    ++open_;
    // A box that nothing scripted can close is closed at once, as if OK
    // were pressed straight away: a test never hangs on a forgotten box.
    bool closing = std::any_of(script_.begin(), script_.end(), [this](const auto& e) { return MayCloseBox(e.second); });
    if (!closing) script_.emplace(clock_.Now(), Scripted{TInputEvent{TInputEvent::CloseBox}});
}

void THeadlessBackend::CloseMessageBox() {
    if (open_ == 0) return;
    Boxes[Boxes.size() - open_].ClosedAt = clock_.Now();
    --open_;
}

void THeadlessBackend::ForgetClosedBoxes() { Boxes.erase(Boxes.begin(), Boxes.end() - long(open_)); }

THeadlessBackend& InitializeHeadless(TApplication& app, TFiberMaker fibers) {
    auto backend = std::make_unique<THeadlessBackend>();
    backend->WorkerFibers = fibers;
    THeadlessBackend& scripted = *backend;
    app.Initialize(std::move(backend));
    return scripted;
}
