// PaintManager: the per-window hub of the kit. One per top-level window; pages loaded into the
// window (child layouts) share it. It knows the window's controls by name, the fonts by id, the
// images by file name, runs the control timers, schedules layout passes and delivers
// notifications to the registered listeners (the window controller).
//
// Owner thread: the UI thread. Not copyable. The manager does not own the controls (the window
// widget does, through Qt parenthood); controls unregister themselves when destroyed.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "kit/attributes.h"
#include "kit/notification.h"

class QTimer;
class QWidget;

namespace orvx {

class UiControl;

class PaintManager {
public:
    using NotifyListener = std::function<void(Notification&)>;

    PaintManager();
    ~PaintManager();
    PaintManager(const PaintManager&) = delete;
    PaintManager& operator=(const PaintManager&) = delete;

    // --- window -----------------------------------------------------------------------------
    // The top-level widget that paints the controls ("paint window"); not owned.
    void SetPaintWindow(QWidget* window) { paintWindow_ = window; }
    QWidget* PaintWindow() const { return paintWindow_; }

    // Makes `root` the root control (not owned: a child of the paint window) and attaches it.
    void SetRoot(UiControl* root);
    UiControl* Root() const { return root_; }

    // Window settings from the layout's Window element.
    QSize InitSize() const { return initSize_; }
    void SetInitSize(const QSize& size) { initSize_ = size; }
    // The caption band as the layout gives it: left and top offsets, right offset from the right
    // edge, bottom = the band's lower edge (e.g. "0,0,0,80": the top 80 pixels).
    FourInts Caption() const { return caption_; }
    void SetCaption(const FourInts& caption) { caption_ = caption; }
    QMargins SizeBox() const { return sizeBox_; }
    void SetSizeBox(const QMargins& box) { sizeBox_ = box; }
    QSize RoundCorner() const { return roundCorner_; }
    void SetRoundCorner(const QSize& round) { roundCorner_ = round; }
    QSize MinInfo() const { return minInfo_; }
    void SetMinInfo(const QSize& size) { minInfo_ = size; }

    // Where layouts and images are read from (default kSkinRoot, the compiled-in skin).
    QString SkinRoot() const { return skinRoot_; }
    void SetSkinRoot(const QString& root) { skinRoot_ = root; }

    // --- controls ---------------------------------------------------------------------------
    // Attaches a subtree: registers names and runs Init() once per control, parents first (so
    // a control's Init may add children, which are then attached too).
    void AttachTree(UiControl* control);
    // Called by a control that is going away or leaving the tree.
    void Forget(UiControl* control);
    // Called by a control whose name changed.
    void RenameControl(UiControl* control, const QString& oldName);
    // The control registered under `name`, or nullptr. With duplicate names one of them.
    UiControl* FindControl(const QString& name) const;
    template <typename T>
    T* Find(const QString& name) const {
        return dynamic_cast<T*>(FindControl(name));
    }
    // The topmost visible control at a point of the paint window, or nullptr.
    UiControl* FindControlAt(const QPoint& windowPos) const;

    // --- fonts and images ------------------------------------------------------------------
    // Adds a font. `shared` fonts are also visible to every other manager that lacks the id.
    void AddFont(int id, const QString& face, int pixelSize, bool bold, bool underline, bool italic,
                 bool isDefault, bool shared);
    // The font with this id; the default font for -1 or an unknown id.
    QFont Font(int id) const;
    QFont DefaultFont() const;
    // The image `fileName` from the skin (cached). A null pixmap when it cannot be loaded.
    QPixmap Image(const QString& fileName) const;

    // --- layout -----------------------------------------------------------------------------
    // Coalesced: the pass runs once from the event loop however many requests come in.
    void ScheduleLayout();
    // Runs a pending (or forced) layout pass now.
    void FlushLayout(bool force = false);
    // Number of full layout passes run so far (for tests and benchmarks).
    uint64_t LayoutPassCount() const { return layoutPasses_; }

    // --- timers -----------------------------------------------------------------------------
    // Starts (or restarts with the new period) control timer `id` on `control`. Each tick calls
    // control->DoEvent(Timer). Returns false for a null control or a period below 1 ms.
    bool SetTimer(UiControl* control, int id, int periodMs);
    bool KillTimer(UiControl* control, int id);
    void KillTimers(UiControl* control);
    bool HasTimer(UiControl* control, int id) const;
    int TimerCount() const { return static_cast<int>(timers_.size()); }

    // --- notifications ----------------------------------------------------------------------
    // Listeners get every notification, synchronously, in registration order. Returns an id
    // for RemoveNotifier.
    int AddNotifier(NotifyListener listener);
    void RemoveNotifier(int id);
    // Stamps the virtual-window name and delivers.
    void SendNotify(Notification& notification);
    void SendNotify(UiControl* sender, const QString& type, uintptr_t wParam = 0,
                    intptr_t lParam = 0);
    // The virtual-window name of the nearest enclosing control (self included) declaring one.
    static QString VirtualWndOf(const UiControl* control);

    // Radio groups: options register under their group name.
    void AddOptionToGroup(const QString& group, UiControl* option);
    void RemoveOptionFromGroup(const QString& group, UiControl* option);
    std::vector<UiControl*> OptionGroup(const QString& group) const;

    // A mouse press on a control, in paint-window coordinates, is offered here first (the window
    // starts a move or resize from it). Returns true when the press was taken.
    void SetWindowPressHandler(std::function<bool(const QPoint&)> handler);
    bool HandleWindowPress(const QPoint& windowPos);

private:
    void AttachOne(UiControl* control);

    QPointer<QWidget> paintWindow_;
    UiControl* root_ = nullptr;
    QSize initSize_;
    FourInts caption_;
    QMargins sizeBox_;
    QSize roundCorner_;
    QSize minInfo_;
    QString skinRoot_;
    QHash<QString, UiControl*> names_;
    std::map<int, QFont> fonts_;
    int defaultFontId_ = -1;
    mutable QHash<QString, QPixmap> images_;
    bool layoutPending_ = false;
    uint64_t layoutPasses_ = 0;
    // A timer that fires may be killed by its own tick: it is then deleted later, not under
    // its own signal.
    struct TimerDeleter {
        void operator()(QTimer* timer) const;
    };
    std::map<std::pair<UiControl*, int>, std::unique_ptr<QTimer, TimerDeleter>> timers_;
    std::vector<std::pair<int, NotifyListener>> notifiers_;
    int nextNotifierId_ = 1;
    std::map<QString, std::vector<UiControl*>> groups_;
    QSet<UiControl*> attached_;
    std::function<bool(const QPoint&)> windowPressHandler_;
    std::shared_ptr<bool> alive_;
};

}  // namespace orvx
