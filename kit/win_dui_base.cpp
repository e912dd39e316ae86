#include "kit/win_dui_base.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "kit/accessibility.h"
#include "kit/control.h"
#include "kit/skin.h"

namespace orvx {

// The top-level widget of a WinDuiBase: frameless, forwards what the base decides.
//
// A window with an owner is a dialog-type window: Qt names the owner in WM_TRANSIENT_FOR (X11)
// and as the xdg parent (Wayland) only for such windows, and only then does a window manager
// keep it above its owner. It stays a top-level widget of its own (no QWidget parent), so
// disabling the owner during a modal run leaves it enabled and deleting it stays ours.
class WindowHost : public QWidget {
public:
    WindowHost(WinDuiBase& window, bool owned)
        : QWidget(nullptr, (owned ? Qt::Dialog : Qt::Window) | Qt::FramelessWindowHint),
          window_(window) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (window_.HandleCloseRequest()) {
            event->accept();
        } else {
            event->ignore();  // the window manager's close and Alt+F4 leave the window open
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Escape:
                PostMessage(window_.Handle(), WM_CLOSE, 1, 0);
                event->accept();
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                event->accept();  // ignored on purpose
                return;
            default:
                QWidget::keyPressEvent(event);
        }
    }

    void paintEvent(QPaintEvent* /*event*/) override { window_.HandleFirstPaint(); }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        window_.HandleResize();
    }

    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange) {
            window_.HandleResize();
        } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
            window_.HandleActivation();
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton &&
            window_.HandleMousePress(event->position().toPoint())) {
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }

private:
    WinDuiBase& window_;
};

WinDuiBase::WinDuiBase() : alive_(std::make_shared<bool>(true)) {}

WinDuiBase::~WinDuiBase() {
    DestroyWindow();
}

QString WinDuiBase::SkinRoot() const {
    return QString::fromLatin1(kSkinRoot);
}

bool WinDuiBase::Create(WinDuiBase* owner, const QString& title) {
    if (host_ != nullptr) {
        return false;
    }
    InstallKitAccessibility();
    auto host = std::make_unique<WindowHost>(*this, owner != nullptr);
    manager_.SetSkinRoot(SkinRoot());
    manager_.SetPaintWindow(host.get());
    LayoutBuilder builder(manager_, this);
    UiControl* root = builder.BuildFile(GetSkinFile());
    if (root == nullptr) {
        manager_.SetPaintWindow(nullptr);
        return false;
    }
    owner_ = owner;
    host_ = host.release();
    host_->setObjectName(GetWindowClassName());
    host_->setWindowTitle(title);
    const QSize size = manager_.InitSize();
    host_->resize(size.isValid() && !size.isEmpty() ? size : QSize(400, 300));
    if (manager_.MinInfo().width() > 0 || manager_.MinInfo().height() > 0) {
        host_->setMinimumSize(manager_.MinInfo());
    }
    manager_.SetRoot(root);
    notifierId_ = manager_.AddNotifier([this](Notification& n) { Notify(n); });
    manager_.SetWindowPressHandler([this](const QPoint& pos) { return HandleMousePress(pos); });
    handle_ = RegisterWindow(this, GetWindowClassName(), title);
    windowInitSent_ = false;
    manager_.FlushLayout(true);
    ApplyRoundCorners();
    // The window itself holds the keyboard focus when it is first activated: Qt would give it
    // to the first button, which then takes Space and Enter away from the window's shortcuts.
    // Tab moves on to the controls.
    host_->setFocus(Qt::OtherFocusReason);
    OnCreate();
    return true;
}

bool WinDuiBase::IsCreated() const {
    return host_ != nullptr;
}

void WinDuiBase::DestroyWindow() {
    if (host_ == nullptr) {
        return;
    }
    if (modalLoop_ != nullptr) {
        modalClosed_ = true;
        modalLoop_->exit(0);
    }
    if (owner_ != nullptr && owner_->modalChild_ == this) {
        owner_->modalChild_ = nullptr;
    }
    if (modalChild_ != nullptr) {
        modalChild_->owner_ = nullptr;  // an owned window in its modal run outlives this one
        modalChild_ = nullptr;
    }
    UnregisterWindow(handle_);
    handle_ = kNoWindow;
    manager_.RemoveNotifier(notifierId_);
    manager_.SetWindowPressHandler({});
    WindowHost* host = host_;
    host_ = nullptr;
    allowClose_ = true;
    delete host;  // its controls unregister from the manager as they go
    allowClose_ = false;
    manager_.SetPaintWindow(nullptr);
}

QWidget* WinDuiBase::Widget() const {
    return host_;
}

QString WinDuiBase::Title() const {
    return host_ != nullptr ? host_->windowTitle() : QString();
}

void WinDuiBase::SetCaption(const QString& caption) {
    if (host_ != nullptr) {
        host_->setWindowTitle(caption);
    }
}

void WinDuiBase::ShowWindow(bool show, bool takeFocus) {
    if (host_ == nullptr) {
        return;
    }
    if (!show) {
        host_->hide();
        return;
    }
    if (owner_ != nullptr && owner_->Widget() != nullptr) {
        host_->winId();  // makes the QWindow so it can name its owner
        QWindow* ownerWindow = owner_->Widget()->windowHandle();
        if (host_->windowHandle() != nullptr && ownerWindow != nullptr) {
            host_->windowHandle()->setTransientParent(ownerWindow);
        }
    }
    host_->show();
    if (takeFocus) {
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            host_->raise();  // the headless platform has no stacking order
        }
        host_->activateWindow();
    }
}

void WinDuiBase::CenterWindow() {
    if (host_ == nullptr) {
        return;
    }
    QRect area;
    if (owner_ != nullptr && owner_->Widget() != nullptr && owner_->Widget()->isVisible()) {
        area = owner_->Widget()->frameGeometry();
    } else if (QScreen* screen = host_->screen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) {
        QRect frame = host_->frameGeometry();
        frame.moveCenter(area.center());
        host_->move(frame.topLeft());
    }
}

int WinDuiBase::RunModal() {
    if (host_ == nullptr || modalLoop_ != nullptr) {
        return 0;
    }
    QPointer<QWidget> ownerWidget = owner_ != nullptr ? owner_->Widget() : nullptr;
    const std::weak_ptr<bool> alive = alive_;
    if (ownerWidget != nullptr) {
        // Window managers keep a modal transient above its owner and give it the focus back
        // when the owner is clicked (_NET_WM_STATE_MODAL).
        host_->setWindowModality(Qt::WindowModal);
    }
    ShowWindow(true, true);
    if (ownerWidget != nullptr) {
        ownerWidget->setEnabled(false);
    }
    if (owner_ != nullptr) {
        owner_->modalChild_ = this;
    }
    QEventLoop loop;
    modalLoop_ = &loop;
    modalClosed_ = false;
    modalResult_ = 0;
    const int exitCode = loop.exec();
    if (alive.expired()) {
        // The controller itself was deleted during the run; only the owner is left to restore.
        if (ownerWidget != nullptr) {
            ownerWidget->setEnabled(true);
        }
        return exitCode;
    }
    modalLoop_ = nullptr;
    const bool closed = modalClosed_;
    DestroyWindow();
    if (ownerWidget != nullptr) {
        ownerWidget->setEnabled(true);
        // Disabling the owner moved its focus on to its first button; the window itself takes
        // the focus again, so its shortcuts and keys mean what they meant before the run.
        ownerWidget->setFocus(Qt::ActiveWindowFocusReason);
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            ownerWidget->raise();
        }
        ownerWidget->activateWindow();
    }
    if (!closed) {
        // The loop ended on a quit: pass it on to the loops outside this one.
        QCoreApplication::exit(exitCode);
        return exitCode;
    }
    return modalResult_;
}

intptr_t WinDuiBase::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/) {
    if (message == WM_CLOSE) {
        if (modalLoop_ != nullptr) {
            modalClosed_ = true;
            modalResult_ = static_cast<int>(static_cast<intptr_t>(wParam));
            if (owner_ != nullptr && owner_->Widget() != nullptr) {
                owner_->Widget()->setEnabled(true);
            }
            modalLoop_->exit(0);
        }
        return 0;  // outside a modal run the close is swallowed
    }
    if (message == WM_SYSCOMMAND && host_ != nullptr) {
        switch (wParam & 0xFFF0) {
            case SC_MINIMIZE:
                host_->showMinimized();
                break;
            case SC_MAXIMIZE:
                host_->showMaximized();
                break;
            case SC_RESTORE:
                host_->showNormal();
                break;
            default:
                break;
        }
    }
    return 0;
}

void WinDuiBase::Notify(Notification& notification) {
    Route(notification);
}

UiControl* WinDuiBase::CreateControl(const QString& /*tag*/) {
    return nullptr;
}

int WinDuiBase::HitTest(const QPoint& pos) const {
    if (host_ == nullptr) {
        return HTCLIENT;
    }
    const int width = host_->width();
    const int height = host_->height();
    if (!host_->isMaximized()) {
        const QMargins box = manager_.SizeBox();
        const bool left = pos.x() < box.left();
        const bool right = pos.x() >= width - box.right();
        if (pos.y() < box.top()) {
            return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        }
        if (pos.y() >= height - box.bottom()) {
            return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        }
        if (left) {
            return HTLEFT;
        }
        if (right) {
            return HTRIGHT;
        }
    }
    const FourInts caption = manager_.Caption();
    if (pos.x() < caption.left || pos.x() >= width - caption.right || pos.y() < caption.top ||
        pos.y() >= caption.bottom) {
        return HTCLIENT;
    }
    const UiControl* control = manager_.FindControlAt(pos);
    if (control == nullptr) {
        return HTCLIENT;
    }
    static const QStringList fixedExclusions = {QStringLiteral("Button"), QStringLiteral("Option"),
                                                QStringLiteral("Edit"), QStringLiteral("CheckBox"),
                                                QStringLiteral("Text")};
    const QString kind = control->ClassName();
    if (fixedExclusions.contains(kind, Qt::CaseInsensitive) ||
        CaptionExclusions().contains(kind, Qt::CaseInsensitive)) {
        return HTCLIENT;
    }
    return HTCAPTION;
}

bool WinDuiBase::HandleCloseRequest() {
    return allowClose_;
}

void WinDuiBase::HandleFirstPaint() {
    if (windowInitSent_) {
        return;
    }
    windowInitSent_ = true;
    // Raised from the event loop right after the first paint, not inside it: handlers show
    // windows and change controls.
    const std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, [this, alive] {
        if (!alive.expired() && host_ != nullptr) {
            manager_.SendNotify(manager_.Root(), QLatin1String(notify::kWindowInit));
        }
    });
}

bool WinDuiBase::HandleMousePress(const QPoint& clientPos) {
    if (host_ == nullptr) {
        return false;
    }
    const int hit = HitTest(clientPos);
    QWindow* window = host_->windowHandle();
    if (hit == HTCLIENT || window == nullptr) {
        return false;
    }
    if (hit == HTCAPTION) {
        window->startSystemMove();
        return true;
    }
    Qt::Edges edges;
    if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) {
        edges |= Qt::LeftEdge;
    }
    if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) {
        edges |= Qt::RightEdge;
    }
    if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) {
        edges |= Qt::TopEdge;
    }
    if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) {
        edges |= Qt::BottomEdge;
    }
    window->startSystemResize(edges);
    return true;
}

void WinDuiBase::HandleActivation() {
    // A window manager may activate a window that a modal run blocks (a click on it gives it
    // the focus): hand the activation on to the modal window, which alone takes input.
    if (modalChild_ != nullptr && modalChild_->host_ != nullptr &&
        modalChild_->host_->isVisible()) {
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            modalChild_->host_->raise();
        }
        modalChild_->host_->activateWindow();
    }
}

void WinDuiBase::HandleResize() {
    manager_.FlushLayout(true);
    ApplyRoundCorners();
}

void WinDuiBase::ApplyRoundCorners() {
    if (host_ == nullptr) {
        return;
    }
    const QSize round = manager_.RoundCorner();
    // The headless platform used by tests has no window masks.
    static const bool masksSupported =
        QGuiApplication::platformName() != QLatin1String("offscreen");
    if (!masksSupported) {
        return;
    }
    if (round.isEmpty() || host_->isMaximized() || host_->isFullScreen()) {
        host_->clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(host_->rect()), round.width(), round.height());
    host_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace orvx
