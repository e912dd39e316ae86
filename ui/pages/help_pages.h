// The handlers of the help page (page 2, "vw_help") and the contact page (page 3,
// "vw_tellus"). Both pages hold a Chinese and an English variant; the language switch picks one
// (main_window_pages.h).
//
// Owner thread: the UI thread. The paint manager (the main window's) is not owned and must
// outlive the handler.
#pragma once

#include <QUrl>

#include <functional>

#include "kit/notification.h"

namespace orvx {

class PaintManager;

// The help page has no behaviour: its map is empty, so every notification from it goes on to
// the main window. It takes the paint manager as every page handler does, and needs none of it.
class PageHelp : public NotifyPump {
public:
    explicit PageHelp(PaintManager* /*manager*/) {}
};

// The contact page takes every "click" from inside it. A click on "about_url_btn" opens the
// button's userdata (a web address) in the default browser; an empty userdata does nothing.
class PageTellUs : public NotifyPump {
public:
    // Opens an address; the result is ignored (a link that cannot be opened fails silently).
    using UrlOpener = std::function<bool(const QUrl&)>;

    // openUrl: QDesktopServices::openUrl when empty (tests pass their own). The buttons carry
    // their addresses, so the paint manager is not needed.
    explicit PageTellUs(PaintManager* manager, UrlOpener openUrl = {});

private:
    void OnClick(Notification& notification);

    UrlOpener openUrl_;
};

// Puts the maker's details from maker_contact.h on both contact variants: the mail label
// (found by its language's prefix), and the text and userdata of each "about_url_btn".
void PutMakerContact(PaintManager& manager);

}  // namespace orvx
