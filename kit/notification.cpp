/*
 * Keeps a handler map per notification type and a table of named virtual-window pumps. Route first
 * tries the pump named by the notification's virtualWnd, through its HandleOwn only, so a virtual
 * window's pump never forwards to virtual windows of its own. If that fails, this pump's own map
 * gets the notification.
 */
#include "kit/notification.h"

namespace orvx {

void NotifyPump::OnNotify(const QString& type, Handler handler) {
    handlers_[type] = std::move(handler);
}

bool NotifyPump::HasEntry(const QString& type) const {
    return handlers_.count(type) != 0;
}

bool NotifyPump::AddVirtualWnd(const QString& name, NotifyPump* pump) {
    if (name.isEmpty() || pump == nullptr || virtualWnds_.count(name) != 0) {
        return false;
    }
    virtualWnds_[name] = pump;
    return true;
}

bool NotifyPump::RemoveVirtualWnd(const QString& name) {
    return virtualWnds_.erase(name) != 0;
}

NotifyPump* NotifyPump::VirtualWnd(const QString& name) const {
    const auto it = virtualWnds_.find(name);
    return it == virtualWnds_.end() ? nullptr : it->second;
}

bool NotifyPump::Route(Notification& notification) {
    if (!notification.virtualWnd.isEmpty()) {
        NotifyPump* pump = VirtualWnd(notification.virtualWnd);
        // A registered pump with no entry or an empty handler for the type returns false here. The
        // notification then still reaches this pump's own map below.
        if (pump != nullptr && pump->HandleOwn(notification)) {
            return true;
        }
    }
    return HandleOwn(notification);
}

bool NotifyPump::HandleOwn(Notification& notification) {
    const auto it = handlers_.find(notification.type);
    if (it == handlers_.end() || !it->second) {
        return false;
    }
    // A copy: the handler may replace its own entry while it runs.
    Handler handler = it->second;
    handler(notification);
    return true;
}

}  // namespace orvx
