// UiControl: the base of every layout element. A QWidget that paints itself from its layout
// attributes (background colour, background image, state images, text, border) and that the
// containers place by the kit's sizing rules instead of Qt layouts.
//
// Ownership: a control is a child widget of its container (or of the window for the root), and
// Qt's parent deletes it. Owner thread: the UI thread; no method may be called elsewhere.
#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "kit/attributes.h"

namespace orvx {

class PaintManager;
class UiContainer;

enum class UiEventType { Timer };

struct UiEvent {
    UiEventType type = UiEventType::Timer;
    uintptr_t wParam = 0;  // Timer: the timer id
};

// Text alignment flags parsed from "align" / "valign" (Qt::Alignment plus word wrap).
struct TextStyle {
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    bool endEllipsis = false;
};

class UiControl : public QWidget {
public:
    explicit UiControl(QWidget* parent = nullptr);
    ~UiControl() override;

    // The element's class ("Control", "Label", "Button", ...). The window's hit test compares it.
    virtual QString ClassName() const { return QStringLiteral("Control"); }

    // Applies one layout attribute. Unknown names are ignored. Attributes that change geometry
    // schedule a relayout of the window; the others repaint the control.
    virtual void SetAttribute(const QString& name, const QString& value);

    // Runs once, when the control is first attached to a paint manager (after its attributes).
    virtual void Init() {}

    // Kit events (timers). The base sends the "timer" notification.
    virtual void DoEvent(UiEvent& event);

    // --- identity ------------------------------------------------------------------------
    QString Name() const { return name_; }
    void SetName(const QString& name);  // also the QObject objectName
    QString UserData() const { return userData_; }
    void SetUserData(const QString& data) { userData_ = data; }
    QString VirtualWnd() const { return virtualWnd_; }
    void SetVirtualWnd(const QString& name) { virtualWnd_ = name; }

    PaintManager* Manager() const { return manager_; }
    UiContainer* ParentContainer() const;

    // --- text -----------------------------------------------------------------------------
    virtual QString Text() const { return text_; }
    virtual void SetText(const QString& text);
    void SetTextColor(const QColor& color);
    QColor TextColor() const { return textColor_; }
    // The text colour of a disabled control (`disabledtextcolor`, grey by default).
    QColor DisabledTextColor() const { return disabledTextColor_; }
    void SetFontId(int id);  // -1: the manager's default font
    int FontId() const { return fontId_; }
    QFont ControlFont() const;
    void SetShowHtml(bool on);
    void SetTextPadding(const QMargins& padding);

    // --- accessibility ----------------------------------------------------------------------
    // The name a screen reader speaks (QWidget::accessibleName): the explicit name once one is
    // set (also by the layout attribute "accessiblename"), else the text without its mark-up.
    void SetAccessibleName(const QString& name);

    // --- geometry -------------------------------------------------------------------------
    int FixedWidth() const { return fixedWidth_; }  // 0: flexible
    int FixedHeight() const { return fixedHeight_; }
    void SetFixedWidth(int width);
    void SetFixedHeight(int height);
    void SetMinMax(int minWidth, int minHeight, int maxWidth, int maxHeight);
    QMargins Padding() const { return padding_; }
    void SetPadding(const QMargins& padding);
    bool IsFloat() const { return float_; }
    void SetFloat(bool on);
    QPoint FixedXY() const { return fixedXY_; }
    void SetFixedXY(const QPoint& xy);

    // Size wanted inside `available` (0 in a dimension = take what the container gives).
    virtual QSize EstimateSize(const QSize& available) const;
    int ClampWidth(int width) const;
    int ClampHeight(int height) const;

    // Places the control (coordinates of its parent widget) and lays out its children.
    virtual void SetPos(const QRect& rect);

    // Asks the window for a layout pass (deferred, coalesced).
    void NeedUpdate();
    // Repaints this control only.
    void Invalidate() { update(); }

    // --- visibility and state ---------------------------------------------------------------
    // The control's own visible flag, as the layout and code set it.
    bool IsVisible() const { return visibleFlag_; }
    virtual void SetVisible(bool visible);
    // Visibility imposed by a container (a tab layout hides its other pages).
    bool IsInternVisible() const { return internVisible_; }
    virtual void SetInternVisible(bool visible);
    bool IsEnabled() const { return isEnabled(); }
    // Whether the mouse is over the control; kept only by controls that track it (TrackHot).
    bool IsHot() const { return hot_; }
    virtual void SetEnabled(bool enabled);

    // --- look -------------------------------------------------------------------------------
    QColor BkColor() const { return bkColor_; }
    void SetBkColor(const QColor& color);
    QColor BorderColor() const { return borderColor_; }
    void SetBorderColor(const QColor& color);
    void SetBorderSize(int size);
    void SetBorderRound(const QSize& round);
    QString BkImage() const { return bkImage_; }
    void SetBkImage(const QString& imageAttribute);

    // Draws an image attribute (file, source, dest) inside this control's rectangle. Returns false
    // when the file cannot be loaded.
    bool DrawImage(QPainter& painter, const QString& imageAttribute);

    // Notifies through the manager (no-op while detached).
    void SendNotify(const QString& type, uintptr_t wParam = 0, intptr_t lParam = 0);

    // Internal: set by the paint manager when the control enters a window's tree.
    void AttachManager(PaintManager* manager);
    // Internal: makes the widget's Qt visibility follow the kit's flags.
    void SyncWidgetVisibility();
    bool IsInitialised() const { return initialised_; }
    void MarkInitialised() { initialised_ = true; }

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void PaintBkColor(QPainter& painter);
    virtual void PaintBkImage(QPainter& painter);
    virtual void PaintStatusImage(QPainter& painter);
    virtual void PaintText(QPainter& painter);
    virtual void PaintBorder(QPainter& painter);
    // Called when the control's own or imposed visibility changed (containers pass it on).
    virtual void PropagateVisibility() {}
    void mousePressEvent(QMouseEvent* event) override;
    // For controls that look different under the mouse: from now on IsHot follows the mouse and
    // each change repaints the control.
    void TrackHot();
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    // Draws `text` in `rect` with this control's font, alignment and mark-up settings.
    void DrawText(QPainter& painter, const QRect& rect, const QString& text, const QColor& color);
    QRect TextRect() const { return rect().marginsRemoved(textPadding_); }
    TextStyle textStyle_;
    bool showHtml_ = false;

private:
    PaintManager* manager_ = nullptr;
    bool initialised_ = false;
    QString name_;
    QString userData_;
    QString virtualWnd_;
    QString text_;
    bool accessibleNameSet_ = false;
    QColor textColor_{Qt::black};
    QColor disabledTextColor_{0xa7, 0xa6, 0xaa};
    int fontId_ = -1;
    QMargins textPadding_;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    int minWidth_ = 0, minHeight_ = 0, maxWidth_ = 9999, maxHeight_ = 9999;
    QMargins padding_;
    bool float_ = false;
    QPoint fixedXY_;
    bool visibleFlag_ = true;
    bool tracksHot_ = false;
    bool hot_ = false;
    bool internVisible_ = true;
    QColor bkColor_;
    QColor borderColor_;
    int borderSize_ = 0;
    QSize borderRound_;
    QString bkImage_;
};

}  // namespace orvx
