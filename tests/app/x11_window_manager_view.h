// The window manager's view of the windows on the X server named by $DISPLAY, read the way a
// pager or a task bar reads it: the stacking order, the active window, WM_TRANSIENT_FOR and
// _NET_WM_STATE. Window ids are X window ids (QWidget::winId()).
//
// Owner thread: the one that made it (one X connection of its own, apart from Qt's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvx::test {

class X11WindowManagerView {
public:
    X11WindowManagerView();  // connects to $DISPLAY; Connected() says whether that worked
    ~X11WindowManagerView();
    X11WindowManagerView(const X11WindowManagerView&) = delete;
    X11WindowManagerView& operator=(const X11WindowManagerView&) = delete;

    bool Connected() const { return display_ != nullptr; }
    // _NET_CLIENT_LIST_STACKING, bottom first; empty when the window manager sets none.
    std::vector<uint64_t> Stacking() const;
    // True when both are managed and `upper` is stacked above `lower`.
    bool StackedAbove(uint64_t upper, uint64_t lower) const;
    uint64_t ActiveWindow() const;                 // _NET_ACTIVE_WINDOW; 0 for none
    uint64_t TransientFor(uint64_t window) const;  // WM_TRANSIENT_FOR; 0 for none
    // The atom names of the window's _NET_WM_STATE ("_NET_WM_STATE_MODAL", ...).
    std::vector<std::string> States(uint64_t window) const;
    bool HasState(uint64_t window, const std::string& state) const;

private:
    std::vector<uint64_t> WindowList(uint64_t window, const char* property) const;

    void* display_ = nullptr;  // Display*, owned
};

}  // namespace orvx::test
