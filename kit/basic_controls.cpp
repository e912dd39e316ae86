/*
 * Implements painting and input for labels, buttons, options and progress bars on UiControl's
 * paint hooks. A button sets pushed_ on a left press and raises "click" through Activate() on a
 * release inside; Enter, Return, Space and the accessibility press action reach the same
 * Activate(). Options extend Activate() to change their selection and keep their radio group
 * consistent through the manager, joining it in Init() or SetGroup() and leaving it in the
 * destructor. State images fall back step by step to the normal image.
 */
#include "kit/basic_controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "kit/paint_manager.h"

namespace orvx {

// --- Label -------------------------------------------------------------------------------------

UiLabel::UiLabel(QWidget* parent) : UiControl(parent) {}

void UiLabel::PaintText(QPainter& painter) {
    // A disabled label draws its text in the disabled colour.
    const QColor color = isEnabled() ? TextColor() : DisabledTextColor();
    DrawText(painter, TextRect(), Text(), color);
}

// --- Button ------------------------------------------------------------------------------------

UiButton::UiButton(QWidget* parent) : UiLabel(parent) {
    textStyle_.alignment = Qt::AlignCenter;
    TrackHot();
    // Tab can reach the button, while a mouse click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

namespace {

bool IsActivationKey(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

bool UiButton::event(QEvent* event) {
    // A focused button keeps Enter for itself. Space goes to a window's shortcut when the
    // window has one (the main window takes a picture with it, wherever the focus is) and
    // presses the focused button only in windows without one.
    const auto key = [event] { return static_cast<QKeyEvent*>(event)->key(); };
    // Accepting ShortcutOverride for unmodified Enter or Return makes Qt deliver the key to this
    // button rather than to a window shortcut; Space is not claimed here, so a shortcut on it
    // still wins.
    if (event->type() == QEvent::ShortcutOverride &&
        (key() == Qt::Key_Return || key() == Qt::Key_Enter) &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        event->accept();
        return true;
    }
    return UiLabel::event(event);
}

void UiButton::keyPressEvent(QKeyEvent* event) {
    if (IsActivationKey(event->key()) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // Holding the key down raises a single click, because repeats are accepted but ignored.
        if (!event->isAutoRepeat()) {
            Activate();  // may delete this control; touch nothing after
        }
        return;
    }
    UiLabel::keyPressEvent(event);
}

void UiButton::PaintBorder(QPainter& painter) {
    UiLabel::PaintBorder(painter);
    // The focus frame is drawn over the normal border; the rectangle is inset by one pixel so the
    // two-pixel pen stays inside the control.
    if (hasFocus()) {
        painter.save();
        // The skin's accent blue, bold enough to find on the dark skin and on icons.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x3c, 0x9a, 0xff), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        painter.restore();
    }
}

void UiButton::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("normalimage")) {
        SetNormalImage(value);
    } else if (name == QLatin1String("hotimage")) {
        SetHotImage(value);
    } else if (name == QLatin1String("pushedimage")) {
        SetPushedImage(value);
    } else if (name == QLatin1String("disabledimage")) {
        SetDisabledImage(value);
    } else if (name == QLatin1String("focusedimage")) {
        focusedImage_ = value;
    } else if (name == QLatin1String("hottextcolor")) {
        hotTextColor_ = ParseColor(value);
    } else if (name == QLatin1String("pushedtextcolor")) {
        pushedTextColor_ = ParseColor(value);
    } else {
        UiLabel::SetAttribute(name, value);
    }
}

bool UiButton::Activate() {
    if (!isEnabled() || !IsVisible()) {
        return false;
    }
    SendNotify(QLatin1String(notify::kClick));
    return true;
}

void UiButton::SetNormalImage(const QString& imageAttribute) {
    normalImage_ = imageAttribute;
    update();
}

void UiButton::SetHotImage(const QString& imageAttribute) {
    hotImage_ = imageAttribute;
    update();
}

void UiButton::SetPushedImage(const QString& imageAttribute) {
    pushedImage_ = imageAttribute;
    update();
}

void UiButton::SetDisabledImage(const QString& imageAttribute) {
    disabledImage_ = imageAttribute;
    update();
}

// Fallback order: disabled draws the disabled image, else normal; pushed tries pushed, then hot,
// then normal; hot tries hot, then normal. A DrawImage that returns false moves on to the next
// image in the same way.
void UiButton::PaintStatusImage(QPainter& painter) {
    if (!isEnabled()) {
        if (!disabledImage_.isEmpty() && DrawImage(painter, disabledImage_)) {
            return;
        }
    } else if (pushed_) {
        if (!pushedImage_.isEmpty() && DrawImage(painter, pushedImage_)) {
            return;
        }
        if (!hotImage_.isEmpty() && DrawImage(painter, hotImage_)) {
            return;
        }
    } else if (IsHot()) {
        if (!hotImage_.isEmpty() && DrawImage(painter, hotImage_)) {
            return;
        }
    }
    if (!normalImage_.isEmpty()) {
        DrawImage(painter, normalImage_);
    }
}

QColor UiButton::StateTextColor() const {
    if (!isEnabled()) {
        return DisabledTextColor();
    }
    // While pushed, a valid pushed colour wins; otherwise the hot colour covers both hot and
    // pushed, and the plain text colour is the last choice.
    if (pushed_ && pushedTextColor_.isValid()) {
        return pushedTextColor_;
    }
    if ((IsHot() || pushed_) && hotTextColor_.isValid()) {
        return hotTextColor_;
    }
    return TextColor();
}

void UiButton::PaintText(QPainter& painter) {
    DrawText(painter, TextRect(), Text(), StateTextColor());
}

void UiButton::mousePressEvent(QMouseEvent* event) {
    // The press point goes to the manager in window coordinates; when the manager takes it, the
    // button does not become pushed.
    if (Manager() != nullptr &&
        Manager()->HandleWindowPress(mapTo(window(), event->position().toPoint()))) {
        return;  // a border press resizes the window
    }
    if (event->button() == Qt::LeftButton && isEnabled()) {
        pushed_ = true;
        update();
    }
    event->accept();
}

void UiButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPushed = pushed_;
    // pushed_ is cleared on any button release and before Activate(), which may delete this
    // control.
    pushed_ = false;
    update();
    event->accept();
    // A release outside the button, or one without a matching press, raises no click.
    if (wasPushed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        Activate();  // may delete this control (a handler may rebuild the page); touch nothing
                     // after
    }
}

// --- Option ------------------------------------------------------------------------------------

UiOption::UiOption(QWidget* parent) : UiButton(parent) {}

UiOption::~UiOption() {
    // The option leaves its group in the manager before it is destroyed.
    if (Manager() != nullptr && !group_.isEmpty()) {
        Manager()->RemoveOptionFromGroup(group_, this);
    }
}

void UiOption::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("group")) {
        SetGroup(value);
    } else if (name == QLatin1String("selected")) {
        // A layout attribute sets the starting state without raising "selectchanged", though in a
        // group it still unselects the other members.
        Selected(ParseBool(value), false);
    } else if (name == QLatin1String("selectedimage")) {
        SetSelectedImage(value);
    } else if (name == QLatin1String("selectedhotimage")) {
        SetSelectedHotImage(value);
    } else if (name == QLatin1String("selectedtextcolor")) {
        selectedTextColor_ = ParseColor(value);
    } else {
        UiButton::SetAttribute(name, value);
    }
}

void UiOption::Init() {
    if (!group_.isEmpty() && Manager() != nullptr) {
        // SetGroup only registers with a manager that is already known, so a group set before then
        // is registered here.
        Manager()->AddOptionToGroup(group_, this);
    }
}

bool UiOption::Activate() {
    if (!UiButton::Activate()) {
        return false;
    }
    if (!group_.isEmpty()) {
        // A grouped option stays selected when clicked again, acting as a radio button; a free
        // option toggles.
        Selected(true);
    } else {
        Selected(!selected_);
    }
    return true;
}

void UiOption::Selected(bool selected, bool notify) {
    // Returning on no change stops the recursion: unselecting the others calls Selected(false),
    // which ends here for options already unselected.
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    update();
    if (selected_ && !group_.isEmpty() && Manager() != nullptr) {
        // The other members are unselected with the same notify flag, so each one that changes
        // raises its own "selectchanged".
        for (UiControl* member : Manager()->OptionGroup(group_)) {
            auto* other = dynamic_cast<UiOption*>(member);
            if (other != nullptr && other != this) {
                other->Selected(false, notify);
            }
        }
    }
    if (notify) {
        SendNotify(QLatin1String(notify::kSelectChanged));
    }
}

void UiOption::SetGroup(const QString& group) {
    if (group == group_) {
        return;
    }
    if (Manager() != nullptr) {
        if (!group_.isEmpty()) {
            Manager()->RemoveOptionFromGroup(group_, this);
        }
        if (!group.isEmpty()) {
            Manager()->AddOptionToGroup(group, this);
        }
    }
    // The old name is replaced only after the manager calls, because RemoveOptionFromGroup needs
    // it.
    group_ = group;
}

void UiOption::SetSelectedImage(const QString& imageAttribute) {
    selectedImage_ = imageAttribute;
    update();
}

void UiOption::SetSelectedHotImage(const QString& imageAttribute) {
    selectedHotImage_ = imageAttribute;
    update();
}

void UiOption::PaintStatusImage(QPainter& painter) {
    // The selected images are used only while enabled; a disabled selected option falls through to
    // the disabled image.
    if (selected_ && isEnabled()) {
        if (IsHot() && !selectedHotImage_.isEmpty() && DrawImage(painter, selectedHotImage_)) {
            return;
        }
        if (!selectedImage_.isEmpty() && DrawImage(painter, selectedImage_)) {
            return;
        }
    }
    UiButton::PaintStatusImage(painter);
}

void UiOption::PaintText(QPainter& painter) {
    const QColor color =
        selected_ && selectedTextColor_.isValid() ? selectedTextColor_ : StateTextColor();
    DrawText(painter, TextRect(), Text(), color);
}

// --- Progress ----------------------------------------------------------------------------------

UiProgress::UiProgress(QWidget* parent) : UiLabel(parent) {
    textStyle_.alignment = Qt::AlignCenter;
}

void UiProgress::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("hor")) {
        horizontal_ = ParseBool(value);
        update();
    } else if (name == QLatin1String("min")) {
        // Text that is not a number gives 0.
        SetMinValue(value.toInt());
    } else if (name == QLatin1String("max")) {
        SetMaxValue(value.toInt());
    } else if (name == QLatin1String("value")) {
        SetValue(value.toInt());
    } else if (name == QLatin1String("foreimage")) {
        SetForeImage(value);
    } else {
        UiLabel::SetAttribute(name, value);
    }
}

void UiProgress::SetMinValue(int value) {
    min_ = value;
    update();
}

void UiProgress::SetMaxValue(int value) {
    max_ = value;
    update();
}

void UiProgress::SetValue(int value) {
    value_ = value;
    update();
}

void UiProgress::SetForeImage(const QString& imageAttribute) {
    foreImage_ = imageAttribute;
    update();
}

void UiProgress::PaintStatusImage(QPainter& painter) {
    // A maximum that does not exceed the minimum is drawn as minimum + 1.
    const int maximum = max_ <= min_ ? min_ + 1 : max_;
    const int value = std::clamp(value_, min_, maximum);
    // Without a foreground image nothing is drawn, and the control's other paint steps show the
    // background.
    if (foreImage_.isEmpty()) {
        return;
    }
    // part lies in [0, 1]: a value of 30 in 0..100 on a control 200 wide covers 60 pixels.
    const double part = static_cast<double>(value - min_) / (maximum - min_);
    QRect covered = rect();
    if (horizontal_) {
        covered.setWidth(static_cast<int>(covered.width() * part));
    } else {
        // A vertical bar fills from the bottom: with a height of 100 and part 0.25 the covered
        // area is the lowest 25 rows.
        covered.setTop(covered.bottom() + 1 - static_cast<int>(covered.height() * part));
    }
    painter.save();
    // The whole image is drawn, but the clip shows only the covered part.
    painter.setClipRect(covered);
    DrawImage(painter, foreImage_);
    painter.restore();
}

}  // namespace orvx
