// PageHome: the handler of the home page (page 0, "vw_home"). Its map is empty, so every
// notification of the home page (the record box, the snapshot button, the hidden picker
// button) goes on to the main window, which owns that behaviour.
//
// Owner thread: the UI thread. The paint manager (the main window's) is not owned.
#pragma once

#include "kit/notification.h"

namespace orvx {

class PaintManager;

class PageHome : public NotifyPump {
public:
    explicit PageHome(PaintManager* manager) : manager_(manager) {}
    PaintManager* Manager() const { return manager_; }

private:
    PaintManager* manager_;  // not owned
};

}  // namespace orvx
