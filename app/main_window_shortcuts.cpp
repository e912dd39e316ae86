#include "app/main_window_shortcuts.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "app/win_main_dlg.h"
#include "base/window_messages.h"
#include "kit/basic_controls.h"

namespace orvx {

namespace {

// Activates the named button as a click would; nothing when it is missing, hidden or disabled.
void Press(WinMainDlg& window, const char* name) {
    if (auto* button = window.Manager().Find<UiButton>(QLatin1String(name))) {
        button->Activate();
    }
}

void Zoom(WinMainDlg& window, int32_t step) {
    window.HandleMessage(WM_SET_ZOOM,
                         static_cast<uintptr_t>(std::clamp(step, 0, kMaxShortcutZoomStep)), 0);
}

void SetFullScreen(WinMainDlg& window, bool on) {
    QWidget* widget = window.Widget();
    if (widget == nullptr || widget->isFullScreen() == on) {
        return;
    }
    // The maximise button's relayout places the pages and the video for a large window; full
    // screen adds only the last step.
    if (window.isMaximized != on) {
        Press(window, "btn_max");
    }
    if (on) {
        widget->showFullScreen();
    } else if (widget->isFullScreen()) {
        widget->showNormal();
    }
}

void Add(QWidget* widget, const QKeySequence& keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, widget);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, widget, std::move(action));
}

}  // namespace

void InstallMainWindowShortcuts(WinMainDlg& window) {
    QWidget* widget = window.Widget();
    if (widget == nullptr) {
        return;
    }
    WinMainDlg* target = &window;
    Add(widget, QKeySequence(Qt::CTRL | Qt::Key_R), [target] { Press(*target, "opt_video"); });
    Add(widget, QKeySequence(Qt::Key_Space), [target] { Press(*target, "opt_picture"); });
    Add(widget, QKeySequence(Qt::Key_F11),
        [target, widget] { SetFullScreen(*target, !widget->isFullScreen()); });
    // Escape leaves full screen; otherwise it keeps the window base's meaning (a WM_CLOSE
    // with 1, which the main window ignores).
    Add(widget, QKeySequence(Qt::Key_Escape), [target, widget] {
        if (widget->isFullScreen()) {
            SetFullScreen(*target, false);
        } else {
            PostMessage(target->Handle(), WM_CLOSE, 1, 0);
        }
    });
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}) {
        Add(widget, keys, [target] { Zoom(*target, target->zoomLevel.load() + 1); });
    }
    Add(widget, QKeySequence(Qt::CTRL | Qt::Key_Minus),
        [target] { Zoom(*target, target->zoomLevel.load() - 1); });
    Add(widget, QKeySequence(Qt::CTRL | Qt::Key_0), [target] { Zoom(*target, 0); });
    Add(widget, QKeySequence(Qt::CTRL | Qt::Key_Q), [target] { Press(*target, "btn_close"); });
    // The desktop's camera key does what the button on the camera does.
    Add(widget, QKeySequence(Qt::Key_Camera), [target] { target->CameraButtonPressed(); });
    // Turning and mirroring act on the picture as the user sees it.
    Add(widget, QKeySequence(Qt::CTRL | Qt::Key_T), [target] { target->TurnPicture({90}); });
    Add(widget, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
        [target] { target->TurnPicture({270}); });
    Add(widget, QKeySequence(Qt::CTRL | Qt::Key_M), [target] {
        target->TurnPicture({0, Mirror::Horizontal});
    });
    Add(widget, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), [target] {
        target->TurnPicture({0, Mirror::Vertical});
    });
    Add(widget, QKeySequence(Qt::CTRL | Qt::Key_K), [target] { Press(*target, "btn_controls"); });
}

}  // namespace orvx
