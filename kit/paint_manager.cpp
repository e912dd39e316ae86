/*
 * Implements the per-window hub. Attaching a tree registers each control's name and runs its Init
 * once, while Forget drops every registration a control holds: name, timers, radio groups and
 * root. Fonts resolve from the window's own map, then a process-wide shared map, then a fallback
 * font. Images are read once from the skin and cached, failures included. Timers are QTimers keyed
 * by control and id. Notifications are stamped with their virtual-window name before going to each
 * listener in order. A shared alive flag lets a queued layout callback see that its manager was
 * destroyed.
 */
#include "kit/paint_manager.h"

#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "kit/container.h"
#include "kit/control.h"
#include "kit/fonts.h"
#include "kit/skin.h"

namespace orvx {

namespace {

// Fonts marked `shared` in any layout, by id: visible to every window that lacks the id.
std::map<int, QFont>& SharedFonts() {
    // A function-local static, so one map is created on first use and shared by every manager; a
    // later shared AddFont with the same id overwrites the entry.
    static std::map<int, QFont> fonts;
    return fonts;
}

int& SharedDefaultFontId() {
    // Stays -1 until a shared font is added as default.
    static int id = -1;
    return id;
}

// Set only while a timer's timeout lambda runs. The deleter compares against it so it never
// deletes the QTimer whose signal is being emitted.
QTimer* g_firingTimer = nullptr;  // UI thread only

}  // namespace

void PaintManager::TimerDeleter::operator()(QTimer* timer) const {
    // Stopping first means a timer handed to deleteLater cannot tick again before it is deleted.
    timer->stop();
    if (timer == g_firingTimer) {
        timer->deleteLater();
    } else {
        delete timer;
    }
}

PaintManager::PaintManager()
    : skinRoot_(QString::fromLatin1(kSkinRoot)), alive_(std::make_shared<bool>(true)) {}

PaintManager::~PaintManager() {
    // Timers are cleared first because their lambdas hold raw control pointers, and clearing stops
    // any further tick.
    timers_.clear();
    // Each still-attached control has its manager pointer cleared, so none keeps pointing at this
    // manager once it is gone.
    for (UiControl* control : std::as_const(attached_)) {
        control->AttachManager(nullptr);
    }
}

void PaintManager::SetRoot(UiControl* root) {
    root_ = root;
    if (root_ != nullptr) {
        // The root is made a child of the paint window so FindControlAt's childAt walk can reach
        // it; it is reparented only when a paint window is already set.
        if (paintWindow_ != nullptr && root_->parentWidget() != paintWindow_) {
            root_->setParent(paintWindow_);
        }
        AttachTree(root_);
        root_->SyncWidgetVisibility();
        // Sizing the root to the window waits for the event loop and merges with any other pending
        // request.
        ScheduleLayout();
    }
}

void PaintManager::AttachTree(UiControl* control) {
    if (control == nullptr) {
        return;
    }
    AttachOne(control);
    if (auto* container = dynamic_cast<UiContainer*>(control)) {
        // A copy: a child's Init may add or remove siblings' children, never this list's items.
        const QList<UiControl*> children = container->Items();
        for (UiControl* child : children) {
            AttachTree(child);
        }
    }
}

// Attaching twice is harmless: the set insert and the name check ignore repeats, and Init runs
// only for a control not yet marked initialised.
void PaintManager::AttachOne(UiControl* control) {
    if (control->Manager() != this) {
        control->AttachManager(this);
    }
    attached_.insert(control);
    // Empty names are never registered. The first control under a name keeps it, so FindControl
    // returns that control until it is forgotten.
    if (!control->Name().isEmpty() && !names_.contains(control->Name())) {
        names_.insert(control->Name(), control);
    }
    if (!control->IsInitialised()) {
        // The control is marked before Init runs, so a re-entry through AttachTree during Init
        // cannot run Init a second time.
        control->MarkInitialised();
        control->Init();
    }
}

void PaintManager::Forget(UiControl* control) {
    attached_.remove(control);
    const auto it = names_.find(control->Name());
    // The entry is removed only when it points at this control, so forgetting a duplicate-named
    // control leaves the registered one in place.
    if (it != names_.end() && it.value() == control) {
        names_.erase(it);
    }
    KillTimers(control);
    for (auto& [group, members] : groups_) {
        members.erase(std::remove(members.begin(), members.end(), control), members.end());
    }
    if (root_ == control) {
        root_ = nullptr;
    }
}

void PaintManager::RenameControl(UiControl* control, const QString& oldName) {
    const auto it = names_.find(oldName);
    if (it != names_.end() && it.value() == control) {
        names_.erase(it);
    }
    // The new name is taken only if it is free; renaming to a name another control holds leaves
    // this control findable by neither name.
    if (!control->Name().isEmpty() && !names_.contains(control->Name())) {
        names_.insert(control->Name(), control);
    }
}

UiControl* PaintManager::FindControl(const QString& name) const {
    return names_.value(name, nullptr);
}

UiControl* PaintManager::FindControlAt(const QPoint& windowPos) const {
    if (paintWindow_ == nullptr) {
        return nullptr;
    }
    // Walks from the deepest widget at the point up through its parents and returns the first
    // UiControl, stopping at the paint window. When childAt hits nothing, the result is nullptr.
    for (QWidget* widget = paintWindow_->childAt(windowPos); widget != nullptr;
         widget = widget->parentWidget()) {
        if (auto* control = dynamic_cast<UiControl*>(widget)) {
            return control;
        }
        if (widget == paintWindow_) {
            break;
        }
    }
    return nullptr;
}

void PaintManager::AddFont(int id, const QString& face, int pixelSize, bool bold, bool underline,
                           bool italic, bool isDefault, bool shared) {
    const QFont font = MakeSkinFont(face, pixelSize, bold, underline, italic);
    fonts_[id] = font;
    if (isDefault) {
        defaultFontId_ = id;
    }
    if (shared) {
        // The font is also written under the same id into the process-wide map, replacing what
        // another window added there.
        SharedFonts()[id] = font;
        if (isDefault) {
            SharedDefaultFontId() = id;
        }
    }
}

// Lookup order is this window's fonts, then shared fonts, then DefaultFont. For example, id 3
// defined only as shared by another window's layout resolves to that font here, while id -1 skips
// both maps.
QFont PaintManager::Font(int id) const {
    if (id >= 0) {
        if (const auto it = fonts_.find(id); it != fonts_.end()) {
            return it->second;
        }
        if (const auto it = SharedFonts().find(id); it != SharedFonts().end()) {
            return it->second;
        }
    }
    return DefaultFont();
}

QFont PaintManager::DefaultFont() const {
    // Falls back from this window's default to the shared default, then to a 12-pixel skin font
    // with an empty face name.
    if (const auto it = fonts_.find(defaultFontId_); it != fonts_.end()) {
        return it->second;
    }
    if (const auto it = SharedFonts().find(SharedDefaultFontId()); it != SharedFonts().end()) {
        return it->second;
    }
    return MakeSkinFont(QString(), 12);
}

QPixmap PaintManager::Image(const QString& fileName) const {
    if (const auto it = images_.constFind(fileName); it != images_.cend()) {
        return it.value();
    }
    QPixmap pixmap;
    // ReadSkinFile returns an empty array for a missing file, and loading from empty data leaves
    // the pixmap null.
    pixmap.loadFromData(ReadSkinFile(skinRoot_, fileName));
    images_.insert(fileName, pixmap);  // a failed load is remembered too: no retry per paint
    return pixmap;
}

void PaintManager::ScheduleLayout() {
    // Only one zero-delay callback is queued at a time; FlushLayout clears the flag, after which a
    // new request queues another.
    if (layoutPending_) {
        return;
    }
    layoutPending_ = true;
    // The lambda captures a weak copy of alive_, which expires when the manager is destroyed, so a
    // callback still queued then never touches the freed this.
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, [this, alive] {
        if (!alive.expired()) {
            FlushLayout();
        }
    });
}

void PaintManager::FlushLayout(bool force) {
    // A forced call also clears the flag, so a callback that is still queued then finds nothing
    // pending and returns.
    if (!layoutPending_ && !force) {
        return;
    }
    layoutPending_ = false;
    // Without a root or paint window the pending request is consumed without a pass, and
    // layoutPasses_ counts only real passes.
    if (root_ == nullptr || paintWindow_ == nullptr) {
        return;
    }
    ++layoutPasses_;
    // A pass is one SetPos of the root over the whole paint window; a 640x480 window gives
    // QRect(0, 0, 640, 480).
    root_->SetPos(QRect(QPoint(0, 0), paintWindow_->size()));
}

bool PaintManager::SetTimer(UiControl* control, int id, int periodMs) {
    if (control == nullptr || periodMs < 1) {
        return false;
    }
    // operator[] inserts an empty slot on first use. An existing timer for the same control and id
    // is reused and restarted, so a repeated SetTimer changes the period without adding a second
    // connection.
    auto& timer = timers_[{control, id}];
    if (!timer) {
        timer.reset(new QTimer);
        QTimer* raw = timer.get();
        QObject::connect(raw, &QTimer::timeout, [control, id, raw] {
            // The previous value is saved and restored, so if a tick runs a nested event loop that
            // fires other timers, g_firingTimer points at the outer timer again afterwards.
            QTimer* previous = g_firingTimer;
            g_firingTimer = raw;
            UiEvent event{UiEventType::Timer, static_cast<uintptr_t>(id)};
            control->DoEvent(event);
            g_firingTimer = previous;
        });
    }
    timer->start(periodMs);
    return true;
}

bool PaintManager::KillTimer(UiControl* control, int id) {
    // Erasing runs TimerDeleter, which stops the timer; a timer killed from its own tick is
    // deleted later instead of immediately.
    return timers_.erase({control, id}) != 0;
}

void PaintManager::KillTimers(UiControl* control) {
    for (auto it = timers_.begin(); it != timers_.end();) {
        // erase returns the next iterator, so removing entries during the walk keeps the loop
        // valid.
        it = it->first.first == control ? timers_.erase(it) : std::next(it);
    }
}

bool PaintManager::HasTimer(UiControl* control, int id) const {
    return timers_.count({control, id}) != 0;
}

int PaintManager::AddNotifier(NotifyListener listener) {
    // Ids count up from 1 and are never reused, so removing one listener never invalidates
    // another's id.
    const int id = nextNotifierId_++;
    notifiers_.emplace_back(id, std::move(listener));
    return id;
}

void PaintManager::RemoveNotifier(int id) {
    // An unknown id removes nothing. A listener removed during SendNotify still runs for that
    // notification, because SendNotify iterates a copy.
    notifiers_.erase(std::remove_if(notifiers_.begin(), notifiers_.end(),
                                    [id](const auto& entry) { return entry.first == id; }),
                     notifiers_.end());
}

QString PaintManager::VirtualWndOf(const UiControl* control) {
    // Walks from the control itself up through its parents and stops at the first widget that is
    // not a UiControl, such as the paint window. A virtualwnd above such a widget is not seen.
    for (const QWidget* widget = control; widget != nullptr; widget = widget->parentWidget()) {
        const auto* candidate = dynamic_cast<const UiControl*>(widget);
        if (candidate == nullptr) {
            break;
        }
        if (!candidate->VirtualWnd().isEmpty()) {
            return candidate->VirtualWnd();
        }
    }
    return {};
}

void PaintManager::SendNotify(Notification& notification) {
    if (notification.sender != nullptr) {
        // A notification without a sender keeps whatever virtualWnd the caller set.
        notification.virtualWnd = VirtualWndOf(notification.sender);
    }
    // A copy: a listener may register or remove listeners while it runs.
    const auto listeners = notifiers_;
    for (const auto& [id, listener] : listeners) {
        if (listener) {
            listener(notification);
        }
    }
}

void PaintManager::SendNotify(UiControl* sender, const QString& type, uintptr_t wParam,
                              intptr_t lParam) {
    Notification notification;
    notification.type = type;
    notification.sender = sender;
    notification.wParam = wParam;
    notification.lParam = lParam;
    SendNotify(notification);
}

void PaintManager::AddOptionToGroup(const QString& group, UiControl* option) {
    // operator[] creates the group on first use; adding the same option twice keeps one entry.
    auto& members = groups_[group];
    if (std::find(members.begin(), members.end(), option) == members.end()) {
        members.push_back(option);
    }
}

void PaintManager::RemoveOptionFromGroup(const QString& group, UiControl* option) {
    // Removing leaves an emptied group in the map rather than erasing it.
    auto it = groups_.find(group);
    if (it != groups_.end()) {
        auto& members = it->second;
        members.erase(std::remove(members.begin(), members.end(), option), members.end());
    }
}

std::vector<UiControl*> PaintManager::OptionGroup(const QString& group) const {
    const auto it = groups_.find(group);
    // Returns a copy, so the caller may iterate while options join or leave the group.
    return it == groups_.end() ? std::vector<UiControl*>{} : it->second;
}

void PaintManager::SetWindowPressHandler(std::function<bool(const QPoint&)> handler) {
    windowPressHandler_ = std::move(handler);
}

bool PaintManager::HandleWindowPress(const QPoint& windowPos) {
    // With no handler set, every press returns false.
    return windowPressHandler_ && windowPressHandler_(windowPos);
}

}  // namespace orvx
