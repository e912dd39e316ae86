/*
 * Base layout control: SetAttribute turns layout attribute strings into state, and the setters
 * split into two groups. Geometry setters call NeedUpdate, which asks the attached PaintManager
 * for a layout pass; look and text setters only repaint. Painting runs a fixed sequence of virtual
 * steps that subclasses override. Visibility combines the control's own flag with one imposed by a
 * container. Notifications, fonts, images and name lookups all go through the manager, and each of
 * these steps does nothing or falls back while no manager is attached.
 */
#include "kit/control.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "kit/container.h"
#include "kit/paint_manager.h"
#include "kit/text_markup.h"

namespace orvx {

namespace {

// Later checks win: "left right" ends as right, and "center" overrides both. Any value containing
// "vcenter" also contains "center", so it centres horizontally too. Bits the value does not
// mention are kept from `current`.
Qt::Alignment ParseHorizontalAlign(const QString& value, Qt::Alignment current) {
    Qt::Alignment vertical = current & Qt::AlignVertical_Mask;
    Qt::Alignment horizontal = current & Qt::AlignHorizontal_Mask;
    if (value.contains(QLatin1String("left"))) {
        horizontal = Qt::AlignLeft;
    }
    if (value.contains(QLatin1String("right"))) {
        horizontal = Qt::AlignRight;
    }
    if (value.contains(QLatin1String("center"))) {
        horizontal = Qt::AlignHCenter;
    }
    if (value.contains(QLatin1String("top"))) {
        vertical = Qt::AlignTop;
    }
    if (value.contains(QLatin1String("bottom"))) {
        vertical = Qt::AlignBottom;
    }
    if (value.contains(QLatin1String("vcenter"))) {
        vertical = Qt::AlignVCenter;
    }
    return horizontal | vertical;
}

// Only the vertical part changes. A value with neither "top" nor "bottom", including an empty one,
// resets it to vertical centre.
Qt::Alignment ParseVerticalAlign(const QString& value, Qt::Alignment current) {
    const Qt::Alignment horizontal = current & Qt::AlignHorizontal_Mask;
    if (value.contains(QLatin1String("top"))) {
        return horizontal | Qt::AlignTop;
    }
    if (value.contains(QLatin1String("bottom"))) {
        return horizontal | Qt::AlignBottom;
    }
    return horizontal | Qt::AlignVCenter;
}

}  // namespace

UiControl::UiControl(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

// Removes this control from the manager's records so the manager keeps no pointer to a destroyed
// widget.
UiControl::~UiControl() {
    if (manager_ != nullptr) {
        manager_->Forget(this);
    }
}

void UiControl::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("name")) {
        SetName(value);
    } else if (name == QLatin1String("text")) {
        SetText(value);
    } else if (name == QLatin1String("userdata")) {
        SetUserData(value);
    } else if (name == QLatin1String("virtualwnd")) {
        SetVirtualWnd(value);
    } else if (name == QLatin1String("tooltip")) {
        setToolTip(value);
    } else if (name == QLatin1String("accessiblename")) {
        SetAccessibleName(value);
    } else if (name == QLatin1String("visible")) {
        SetVisible(ParseBool(value));
    } else if (name == QLatin1String("enabled")) {
        SetEnabled(ParseBool(value));
    } else if (name == QLatin1String("float")) {
        SetFloat(ParseBool(value));
    } else if (name == QLatin1String("pos")) {
        // Four numbers: left, top, right, bottom. For example "10,20,110,50" places the control at
        // (10,20) with width 100 and height 30. A right or bottom not greater than its start
        // leaves that fixed size unchanged.
        const FourInts v = ParseFourInts(value);
        SetFixedXY(QPoint(v.left, v.top));
        if (v.right > v.left) {
            SetFixedWidth(v.right - v.left);
        }
        if (v.bottom > v.top) {
            SetFixedHeight(v.bottom - v.top);
        }
    } else if (name == QLatin1String("padding")) {
        SetPadding(ParseMargins(value));
    } else if (name == QLatin1String("width")) {
        SetFixedWidth(value.toInt());
    } else if (name == QLatin1String("height")) {
        SetFixedHeight(value.toInt());
    } else if (name == QLatin1String("minwidth")) {
        // Each min/max attribute passes the other three current limits back through SetMinMax, so
        // they stay clamped together. For example, maxwidth 50 after minwidth 100 stores a maximum
        // of 100.
        SetMinMax(value.toInt(), minHeight_, maxWidth_, maxHeight_);
    } else if (name == QLatin1String("minheight")) {
        SetMinMax(minWidth_, value.toInt(), maxWidth_, maxHeight_);
    } else if (name == QLatin1String("maxwidth")) {
        SetMinMax(minWidth_, minHeight_, value.toInt(), maxHeight_);
    } else if (name == QLatin1String("maxheight")) {
        SetMinMax(minWidth_, minHeight_, maxWidth_, value.toInt());
    } else if (name == QLatin1String("bkcolor") || name == QLatin1String("bkcolor1")) {
        SetBkColor(ParseColor(value));
    } else if (name == QLatin1String("bordercolor")) {
        SetBorderColor(ParseColor(value));
    } else if (name == QLatin1String("bordersize")) {
        SetBorderSize(value.toInt());
    } else if (name == QLatin1String("borderround")) {
        SetBorderRound(ParseSize(value));
    } else if (name == QLatin1String("bkimage")) {
        SetBkImage(value);
    } else if (name == QLatin1String("textcolor")) {
        SetTextColor(ParseColor(value));
    } else if (name == QLatin1String("disabledtextcolor")) {
        // Stored directly; no setter exists for this colour.
        disabledTextColor_ = ParseColor(value);
        update();
    } else if (name == QLatin1String("font")) {
        SetFontId(value.toInt());
    } else if (name == QLatin1String("align")) {
        textStyle_.alignment = ParseHorizontalAlign(value, textStyle_.alignment);
        // "wrap" anywhere in the value can only switch word wrap on. Turning it off needs the
        // wordwrap or multiline attribute.
        textStyle_.wordWrap = textStyle_.wordWrap || value.contains(QLatin1String("wrap"));
        update();
    } else if (name == QLatin1String("valign")) {
        textStyle_.alignment = ParseVerticalAlign(value, textStyle_.alignment);
        update();
    } else if (name == QLatin1String("wordwrap") || name == QLatin1String("multiline")) {
        textStyle_.wordWrap = ParseBool(value);
        update();
    } else if (name == QLatin1String("endellipsis")) {
        textStyle_.endEllipsis = ParseBool(value);
        update();
    } else if (name == QLatin1String("textpadding")) {
        SetTextPadding(ParseMargins(value));
    } else if (name == QLatin1String("showhtml")) {
        SetShowHtml(ParseBool(value));
    }
}

void UiControl::DoEvent(UiEvent& event) {
    if (event.type == UiEventType::Timer) {
        // The timer id from the event becomes the notification's wParam; lParam is always 0.
        SendNotify(QLatin1String(notify::kTimer), event.wParam, 0);
    }
}

void UiControl::SetName(const QString& name) {
    if (name == name_) {
        return;
    }
    // The old name is kept so the manager can find and re-key the entry filed under it.
    const QString oldName = name_;
    name_ = name;
    setObjectName(name);
    if (manager_ != nullptr) {
        manager_->RenameControl(this, oldName);
    }
}

UiContainer* UiControl::ParentContainer() const {
    return dynamic_cast<UiContainer*>(parentWidget());
}

void UiControl::SetText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    // The accessible name follows the text, with mark-up stripped, until SetAccessibleName is
    // called once. After that, text changes no longer touch it.
    if (!accessibleNameSet_) {
        setAccessibleName(StripMarkup(text));
    }
    update();
}

void UiControl::SetAccessibleName(const QString& name) {
    accessibleNameSet_ = true;
    setAccessibleName(name);
}

void UiControl::SetTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void UiControl::SetFontId(int id) {
    fontId_ = id;
    update();
}

QFont UiControl::ControlFont() const {
    // Without a manager the font id cannot be resolved, so the widget's own QFont is used.
    return manager_ != nullptr ? manager_->Font(fontId_) : font();
}

void UiControl::SetShowHtml(bool on) {
    showHtml_ = on;
    update();
}

void UiControl::SetTextPadding(const QMargins& padding) {
    textPadding_ = padding;
    update();
}

void UiControl::SetFixedWidth(int width) {
    // Negative widths are ignored. Re-setting the same value skips the relayout request.
    if (width < 0 || width == fixedWidth_) {
        return;
    }
    fixedWidth_ = width;
    NeedUpdate();
}

void UiControl::SetFixedHeight(int height) {
    if (height < 0 || height == fixedHeight_) {
        return;
    }
    fixedHeight_ = height;
    NeedUpdate();
}

// Minimums are floored at 0 and each maximum is raised to at least its minimum. This guarantees
// the low <= high order that std::clamp in ClampWidth and ClampHeight requires.
void UiControl::SetMinMax(int minWidth, int minHeight, int maxWidth, int maxHeight) {
    minWidth_ = std::max(0, minWidth);
    minHeight_ = std::max(0, minHeight);
    maxWidth_ = std::max(minWidth_, maxWidth);
    maxHeight_ = std::max(minHeight_, maxHeight);
    NeedUpdate();
}

void UiControl::SetPadding(const QMargins& padding) {
    if (padding == padding_) {
        return;
    }
    padding_ = padding;
    NeedUpdate();
}

void UiControl::SetFloat(bool on) {
    if (on == float_) {
        return;
    }
    float_ = on;
    NeedUpdate();
}

void UiControl::SetFixedXY(const QPoint& xy) {
    fixedXY_ = xy;
    NeedUpdate();
}

QSize UiControl::EstimateSize(const QSize& /*available*/) const {
    // The available size is not consulted. A 0 in a dimension means the container decides.
    return {fixedWidth_, fixedHeight_};
}

int UiControl::ClampWidth(int width) const {
    return std::clamp(width, minWidth_, maxWidth_);
}

int UiControl::ClampHeight(int height) const {
    return std::clamp(height, minHeight_, maxHeight_);
}

void UiControl::SetPos(const QRect& rect) {
    // Skipping an unchanged rectangle avoids Qt move and resize events, and the work subclasses do
    // in them.
    if (geometry() != rect) {
        setGeometry(rect);
    }
}

void UiControl::NeedUpdate() {
    if (manager_ != nullptr) {
        manager_->ScheduleLayout();
    }
}

void UiControl::SetVisible(bool visible) {
    if (visible == visibleFlag_) {
        return;
    }
    // The widget is shown only while both this flag and the container-imposed flag are true.
    // Unlike SetInternVisible, this also requests a relayout, because a hidden control gives up
    // its space.
    visibleFlag_ = visible;
    SyncWidgetVisibility();
    PropagateVisibility();
    NeedUpdate();
}

void UiControl::SetInternVisible(bool visible) {
    if (visible == internVisible_) {
        return;
    }
    internVisible_ = visible;
    SyncWidgetVisibility();
    PropagateVisibility();
}

void UiControl::SetEnabled(bool enabled) {
    // The repaint lets paint code pick up the enabled state, for example to switch to the disabled
    // text colour.
    setEnabled(enabled);
    update();
}

void UiControl::SyncWidgetVisibility() {
    const bool shown = visibleFlag_ && internVisible_;
    // Until Qt has had an explicit show or hide, a child follows its parent's visibility. Calling
    // setVisible then pins the widget to the kit's flags even when the current state already
    // matches.
    if (isVisibleTo(parentWidget()) != shown || !testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        QWidget::setVisible(shown);
    }
}

void UiControl::SetBkColor(const QColor& color) {
    bkColor_ = color;
    update();
}

void UiControl::SetBorderColor(const QColor& color) {
    borderColor_ = color;
    update();
}

void UiControl::SetBorderSize(int size) {
    borderSize_ = std::max(0, size);
    update();
}

void UiControl::SetBorderRound(const QSize& round) {
    borderRound_ = round;
    update();
}

void UiControl::SetBkImage(const QString& imageAttribute) {
    bkImage_ = imageAttribute;
    update();
}

bool UiControl::DrawImage(QPainter& painter, const QString& imageAttribute) {
    const ImageSpec image = ParseImageSpec(imageAttribute);
    // Also fails for an empty image attribute or while no manager can load files.
    if (image.IsEmpty() || manager_ == nullptr) {
        return false;
    }
    const QPixmap pixmap = manager_->Image(image.file);
    if (pixmap.isNull()) {
        return false;
    }
    // A missing source rectangle means the whole pixmap, and any source is clipped to it. For
    // example, 0,0,200,200 on a 100×100 pixmap becomes 0,0,100,100. A missing destination means
    // the control's full rectangle.
    QRect source = image.source.isValid() && !image.source.isEmpty() ? image.source : pixmap.rect();
    source = source.intersected(pixmap.rect());
    const QRect dest = image.dest.isValid() && !image.dest.isEmpty() ? image.dest : rect();
    if (source.isEmpty() || dest.isEmpty()) {
        return false;
    }
    painter.drawPixmap(dest, pixmap, source);
    return true;
}

void UiControl::SendNotify(const QString& type, uintptr_t wParam, intptr_t lParam) {
    if (manager_ != nullptr) {
        manager_->SendNotify(this, type, wParam, lParam);
    }
}

void UiControl::AttachManager(PaintManager* manager) {
    manager_ = manager;
}

void UiControl::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The order sets the stacking: each step paints over the previous ones, so the border ends up
    // on top of the text and images.
    PaintBkColor(painter);
    PaintBkImage(painter);
    PaintStatusImage(painter);
    PaintText(painter);
    PaintBorder(painter);
}

void UiControl::PaintBkColor(QPainter& painter) {
    // An invalid colour (the default) or a fully transparent one paints nothing.
    if (!bkColor_.isValid() || bkColor_.alpha() == 0) {
        return;
    }
    if (borderRound_.width() > 0 || borderRound_.height() > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(bkColor_);
        // borderRound holds the full corner size, so the radius is half of it. A round of 8×8
        // gives 4-pixel radii.
        painter.drawRoundedRect(QRectF(rect()), borderRound_.width() / 2.0,
                                borderRound_.height() / 2.0);
        painter.restore();
        return;
    }
    painter.fillRect(rect(), bkColor_);
}

void UiControl::PaintBkImage(QPainter& painter) {
    if (!bkImage_.isEmpty()) {
        DrawImage(painter, bkImage_);
    }
}

void UiControl::PaintStatusImage(QPainter& /*painter*/) {}

void UiControl::PaintText(QPainter& /*painter*/) {}

void UiControl::PaintBorder(QPainter& painter) {
    if (borderSize_ <= 0 || !borderColor_.isValid() || borderColor_.alpha() == 0) {
        return;
    }
    painter.save();
    QPen pen(borderColor_);
    pen.setWidth(borderSize_);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on its path, so the box is inset by half the pen width to keep the
    // whole border inside the widget. A size of 2 insets by 1.
    const qreal half = borderSize_ / 2.0;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    if (borderRound_.width() > 0 || borderRound_.height() > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRoundedRect(box, borderRound_.width() / 2.0, borderRound_.height() / 2.0);
    } else {
        painter.drawRect(box);
    }
    painter.restore();
}

void UiControl::DrawText(QPainter& painter, const QRect& area, const QString& text,
                         const QColor& color) {
    if (text.isEmpty()) {
        return;
    }
    const QFont font = ControlFont();
    // Mark-up text gets only the alignment. The word-wrap and end-ellipsis settings apply to plain
    // text only.
    if (showHtml_) {
        DrawMarkupLine(painter, area, ParseMarkup(text), font, color, textStyle_.alignment);
        return;
    }
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    int flags = static_cast<int>(textStyle_.alignment);
    QString shown = text;
    if (textStyle_.wordWrap) {
        flags |= Qt::TextWordWrap;
    } else {
        flags |= Qt::TextSingleLine;
        // Elision happens only for single-line text, trimming to the area's width with an ellipsis
        // on the right.
        if (textStyle_.endEllipsis) {
            shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width());
        }
    }
    painter.drawText(area, flags, shown);
    painter.restore();
}

void UiControl::mousePressEvent(QMouseEvent* event) {
    // The manager gets window coordinates. A press it does not handle is ignored, so Qt passes it
    // to the parent widget.
    if (manager_ != nullptr &&
        manager_->HandleWindowPress(mapTo(window(), event->position().toPoint()))) {
        event->accept();
        return;
    }
    event->ignore();
}

void UiControl::TrackHot() {
    tracksHot_ = true;
    // Also turns on Qt's hover attribute for this widget; hot_ changes only after this call.
    setAttribute(Qt::WA_Hover);
}

void UiControl::enterEvent(QEnterEvent* event) {
    if (tracksHot_) {
        // The base QWidget handler still runs whether or not hot tracking is on.
        hot_ = true;
        update();
    }
    QWidget::enterEvent(event);
}

void UiControl::leaveEvent(QEvent* event) {
    if (tracksHot_) {
        hot_ = false;
        update();
    }
    QWidget::leaveEvent(event);
}

}  // namespace orvx
