// Help boxes: small toplevels of their own above the game window, closed
// by OK, their close button, or the keys the input policy names.
#include "wayland_backend_state.h"

void WaylandBackend::OpenMessageBox(const std::string& caption, const std::string& text) {
    if (lost_) throw TPlatformError(LossReason(true));
    auto box = std::make_unique<Box>();
    box->picture = std::make_unique<TBoxPicture>(caption, text, form_ ? form_->Font : TFont{});
    box->window = std::make_unique<TWaylandWindow>(
        display_, TWaylandWindow::TLook{caption, box->picture->Width(), box->picture->Height(), false,
                                        window_.get()});
    box->window->OnClose = [this] { pending_.Push(TInputEvent::CloseBox); };
    box->window->Show(box->picture->Surface(), {});
    boxes_.push_back(std::move(box));
}

void WaylandBackend::CloseMessageBox() {
    if (!boxes_.empty()) boxes_.pop_back();
}
