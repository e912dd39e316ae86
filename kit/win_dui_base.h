// WinDuiBase: the base of the program's top-level windows.
//
// A window controller derives from it, names its layout (GetSkinFile) and window class
// (GetWindowClassName), may create custom controls (CreateControl), handles its notifications
// through its own NotifyPump map (OnNotify) and its messages through HandleMessage.
//
// What the base fixes for every window:
// - the layout comes from the compiled-in skin (kSkinRoot; SkinRoot() may be overridden);
// - the window is frameless with the layout's size and round corners;
// - closing by the user (window manager close, Alt+F4) is swallowed; only a WM_CLOSE posted by
//   the program ends a modal run (RunModal); outside a modal run WM_CLOSE does nothing;
// - Escape posts WM_CLOSE with wParam 1 to the window, Enter is ignored;
// - a press in the caption band drags the window except on buttons, options, edits, check boxes
//   and texts (and the CaptionExclusions()); a press on the size box resizes it when it is not
//   maximised (HitTest());
// - "windowinit" is raised at the window's first paint;
// - while an owned window runs modally, activating this window (a click on it under a window
//   manager) activates the owned window instead.
//
// Owner thread: the thread that called Create (the UI thread).
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

#include "kit/layout_builder.h"
#include "kit/message_layer.h"
#include "kit/notification.h"
#include "kit/paint_manager.h"

class QWidget;
class QEventLoop;

namespace orvx {

class WindowHost;

class WinDuiBase : public NotifyPump, public BuilderCallback, public MessageTarget {
public:
    WinDuiBase();
    ~WinDuiBase() override;

    // The skin's folder inside the skin package: its root.
    virtual QString GetSkinFolder() const { return QStringLiteral("./"); }
    virtual QString GetSkinFile() const = 0;
    virtual QString GetWindowClassName() const = 0;
    // Where layouts and images are read from; tests override it with a folder.
    virtual QString SkinRoot() const;
    // Control classes that do not drag the window from the caption band (besides the fixed ones).
    virtual QStringList CaptionExclusions() const { return {}; }

    // Builds the window (hidden) from the layout. `owner` (may be null) is the window a modal
    // run disables; an owned window is a dialog-type window kept above its owner (transient
    // for it) by the window manager. `title` is the title FindWindow finds the window by and,
    // until SetCaption, the one the window manager shows. Returns false (and no window) when
    // the layout cannot be built or the window exists already.
    bool Create(WinDuiBase* owner, const QString& title);
    bool IsCreated() const;
    // Destroys the window (controls, timers, handle). Nothing when there is none.
    void DestroyWindow();

    void ShowWindow(bool show = true, bool takeFocus = true);
    void CenterWindow();
    QString Title() const;  // the title the window manager shows
    // Replaces the title the window manager shows (a user text); the title FindWindow finds the
    // window by stays the one given to Create. Nothing before Create.
    void SetCaption(const QString& caption);

    // Shows the window and runs a nested event loop until a WM_CLOSE is handled for it (result:
    // its wParam), the window is destroyed (result 0) or the application quits (result: the exit
    // code, and the quit goes on to the outer loops). The owner is disabled meanwhile and enabled
    // and activated again afterwards. The window is destroyed when the run ends.
    int RunModal();
    bool IsModalRunning() const { return modalLoop_ != nullptr; }

    WindowHandle Handle() const { return handle_; }
    QWidget* Widget() const;  // the top-level widget ("paint window"); nullptr before Create
    PaintManager& Manager() { return manager_; }
    const PaintManager& Manager() const { return manager_; }
    UiControl* FindControl(const QString& name) const { return manager_.FindControl(name); }

    // Messages: the base handles WM_CLOSE (modal run end, else swallowed) and WM_SYSCOMMAND
    // (SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE). Derived handlers call it for what they leave.
    intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // Every notification of the window's controls arrives here; the default routes it (virtual
    // windows first, then the own map).
    virtual void Notify(Notification& notification);

    // The builder callback for the window's own layout; nullptr leaves a tag to the kit.
    UiControl* CreateControl(const QString& tag) override;

    // Hit test at a point in window (client) coordinates: HTCLIENT, HTCAPTION or a border code.
    int HitTest(const QPoint& clientPos) const;

    // Internal, called by the window widget.
    bool HandleCloseRequest();  // true: accept the close
    void HandleFirstPaint();
    bool HandleMousePress(const QPoint& clientPos);  // true: a move or resize started
    void HandleResize();
    void HandleActivation();  // the window became the active one

protected:
    // Called after the window and its controls exist (before it is shown).
    virtual void OnCreate() {}

private:
    void ApplyRoundCorners();

    PaintManager manager_;
    WindowHost* host_ = nullptr;  // owned (deleted by DestroyWindow)
    WindowHandle handle_ = kNoWindow;
    WinDuiBase* owner_ = nullptr;
    int notifierId_ = 0;
    bool windowInitSent_ = false;
    bool allowClose_ = false;
    WinDuiBase* modalChild_ = nullptr;  // the owned window in a modal run over this one
    QEventLoop* modalLoop_ = nullptr;
    bool modalClosed_ = false;
    int modalResult_ = 0;
    std::shared_ptr<bool> alive_;
};

}  // namespace orvx
