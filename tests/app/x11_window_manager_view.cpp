/*
 * Answers questions about windows by reading root-window and client properties over its own Xlib
 * connection, which the constructor opens and the destructor closes. WindowList reads a
 * window-typed property into ids and serves both Stacking and ActiveWindow. StackedAbove compares
 * positions in the stacking list, and States turns _NET_WM_STATE atoms into names for HasState.
 * Every query gives an empty or zero result when the connection failed.
 */
#include "x11_window_manager_view.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace orvx::test {

namespace {

// display_ is stored as void* so the header needs no Xlib types; this restores the real type.
Display* Dpy(void* display) {
    return static_cast<Display*>(display);
}

}  // namespace

// nullptr makes Xlib use $DISPLAY; if that fails, display_ stays null.
X11WindowManagerView::X11WindowManagerView() : display_(XOpenDisplay(nullptr)) {}

X11WindowManagerView::~X11WindowManagerView() {
    if (display_ != nullptr) {
        XCloseDisplay(Dpy(display_));
    }
}

std::vector<uint64_t> X11WindowManagerView::WindowList(uint64_t window,
                                                       const char* property) const {
    std::vector<uint64_t> windows;
    if (display_ == nullptr) {
        return windows;
    }
    Display* display = Dpy(display_);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(display, property, False);
    // Reads up to 4096 items without deleting the property; an absent property yields no data, so
    // the list stays empty.
    if (XGetWindowProperty(display, static_cast<Window>(window), atom, 0, 4096, False, XA_WINDOW,
                           &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr && format == 32) {
        // Format-32 items arrive as longs, which are 8 bytes each on 64-bit hosts, so they are
        // read as unsigned long rather than uint32_t.
        const auto* ids = reinterpret_cast<const unsigned long*>(data);  // Xlib's 32-bit format
        windows.assign(ids, ids + count);
    }
    // Freed whenever Xlib returned a buffer, including when the format check rejected it.
    if (data != nullptr) {
        XFree(data);
    }
    return windows;
}

std::vector<uint64_t> X11WindowManagerView::Stacking() const {
    if (display_ == nullptr) {
        return {};
    }
    return WindowList(DefaultRootWindow(Dpy(display_)), "_NET_CLIENT_LIST_STACKING");
}

bool X11WindowManagerView::StackedAbove(uint64_t upper, uint64_t lower) const {
    const std::vector<uint64_t> order = Stacking();
    const auto up = std::find(order.begin(), order.end(), upper);
    const auto low = std::find(order.begin(), order.end(), lower);
    // The list runs bottom first, so a later position is higher: for [A, B], StackedAbove(B, A) is
    // true. If either window is missing from the list, the result is false.
    return up != order.end() && low != order.end() && up > low;
}

uint64_t X11WindowManagerView::ActiveWindow() const {
    if (display_ == nullptr) {
        return 0;
    }
    const std::vector<uint64_t> active =
        WindowList(DefaultRootWindow(Dpy(display_)), "_NET_ACTIVE_WINDOW");
    // The property normally holds a single window; an unset or empty property gives 0.
    return active.empty() ? 0 : active.front();
}

uint64_t X11WindowManagerView::TransientFor(uint64_t window) const {
    Window owner = 0;
    if (display_ == nullptr ||
        XGetTransientForHint(Dpy(display_), static_cast<Window>(window), &owner) == 0) {
        return 0;
    }
    return owner;
}

std::vector<std::string> X11WindowManagerView::States(uint64_t window) const {
    std::vector<std::string> names;
    if (display_ == nullptr) {
        return names;
    }
    Display* display = Dpy(display_);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Reads at most 64 state atoms.
    if (XGetWindowProperty(display, static_cast<Window>(window),
                           XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            // Atoms that have no name are skipped, and each name is freed once it has been copied.
            if (char* name = XGetAtomName(display, atoms[i])) {
                names.emplace_back(name);
                XFree(name);
            }
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return names;
}

bool X11WindowManagerView::HasState(uint64_t window, const std::string& state) const {
    const std::vector<std::string> states = States(window);
    return std::find(states.begin(), states.end(), state) != states.end();
}

}  // namespace orvx::test
