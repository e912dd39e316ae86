// Notifications from controls to the code that owns a window, and the pumps that route them.
//
// A control raises a notification through its paint manager ("click", "selectchanged",
// "killfocus", "setfocus", "textchanged", "return", "windowinit", "timer", "itemselect",
// "itemclick"). The paint manager stamps it with the virtual-window name of the nearest enclosing
// control that declares `virtualwnd` and hands it to the window's pump. The window's pump offers
// it first to the pump registered under that virtual-window name; when that pump has no entry
// for the notification's type (or none is registered), the window's own map gets it.
//
// Everything here runs on the window's owner (UI) thread.
#pragma once

#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>

namespace orvx {

class UiControl;

struct Notification {
    QString type;                 // "click", "selectchanged", ...
    UiControl* sender = nullptr;  // not owned; valid during the dispatch
    uintptr_t wParam = 0;         // "timer": timer id; "itemselect": new index
    intptr_t lParam = 0;          // "itemselect": previous index
    QString virtualWnd;           // nearest enclosing virtualwnd, "" for none
    QPoint mousePos;              // window coordinates for mouse-caused notifications
};

// Names of the notification types the kit raises.
namespace notify {
inline constexpr char kClick[] = "click";
inline constexpr char kSelectChanged[] = "selectchanged";
inline constexpr char kKillFocus[] = "killfocus";
inline constexpr char kSetFocus[] = "setfocus";
inline constexpr char kTextChanged[] = "textchanged";
inline constexpr char kReturn[] = "return";
inline constexpr char kWindowInit[] = "windowinit";
inline constexpr char kTimer[] = "timer";
inline constexpr char kItemSelect[] = "itemselect";
inline constexpr char kItemClick[] = "itemclick";
inline constexpr char kDropDown[] = "dropdown";
}  // namespace notify

// A notification map plus the virtual windows registered on it. Not copyable; a pump registered
// as a virtual window must outlive its registration (RemoveVirtualWnd or the owner's end).
class NotifyPump {
public:
    using Handler = std::function<void(Notification&)>;

    NotifyPump() = default;
    virtual ~NotifyPump() = default;
    NotifyPump(const NotifyPump&) = delete;
    NotifyPump& operator=(const NotifyPump&) = delete;

    // Sets (replaces) the handler of one notification type in this pump's own map.
    void OnNotify(const QString& type, Handler handler);
    bool HasEntry(const QString& type) const;

    // Registers `pump` (not owned) for notifications from inside `virtualwnd` name. Returns false
    // (and changes nothing) when the name is empty, taken, or the pump is null.
    bool AddVirtualWnd(const QString& name, NotifyPump* pump);
    bool RemoveVirtualWnd(const QString& name);
    NotifyPump* VirtualWnd(const QString& name) const;

    // Routes by the rule above. Returns true when some map had an entry for the type.
    bool Route(Notification& notification);

    // Runs only this pump's own map. Returns false when it has no entry for the type.
    bool HandleOwn(Notification& notification);

private:
    std::map<QString, Handler> handlers_;
    std::map<QString, NotifyPump*> virtualWnds_;
};

}  // namespace orvx
