/*
 * Kit edit control that hosts a child QLineEdit, which holds the text, placeholder, echo mode and
 * length limit. The line edit's signals and focus events are re-raised as kit notifications. Its
 * geometry is the control's rectangle inset by the text padding, kept up to date on each SetPos
 * and resize. ApplyLineEditLook copies the control's text colour, font and alignment into the line
 * edit whenever an attribute affecting them changes, and again at Init once a manager can resolve
 * the font id.
 */
#include "kit/edit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>

#include "kit/notification.h"
#include "kit/paint_manager.h"

namespace orvx {

UiEdit::UiEdit(QWidget* parent) : UiControl(parent), lineEdit_(new QLineEdit(this)) {
    lineEdit_->setFrame(false);
    lineEdit_->setAutoFillBackground(false);
    lineEdit_->setFocusPolicy(Qt::StrongFocus);  // Tab moves between the window's edits
    lineEdit_->installEventFilter(this);
    setFocusProxy(lineEdit_);  // focusing the control focuses its line edit
    ApplyLineEditLook();
    // The line edit is the connection context, so the lambdas are disconnected when it is
    // destroyed. textEdited fires only for user edits, so SetText raises no "textchanged".
    QObject::connect(lineEdit_, &QLineEdit::textEdited, lineEdit_,
                     [this] { SendNotify(QLatin1String(notify::kTextChanged)); });
    QObject::connect(lineEdit_, &QLineEdit::returnPressed, lineEdit_,
                     [this] { SendNotify(QLatin1String(notify::kReturn)); });
}

UiEdit::~UiEdit() {
    lineEdit_->removeEventFilter(this);  // no focus-loss notification while going away
}

void UiEdit::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("tipvalue")) {
        SetTipValue(value);
    } else if (name == QLatin1String("tipvaluecolor")) {
        tipColor_ = ParseColor(value);
        ApplyLineEditLook();
    } else if (name == QLatin1String("password")) {
        SetPasswordMode(ParseBool(value));
    } else if (name == QLatin1String("readonly")) {
        SetReadOnly(ParseBool(value));
    } else if (name == QLatin1String("maxchar")) {
        SetMaxChar(value.toInt());
    } else if (name == QLatin1String("textpadding")) {
        // A copy is kept for the line edit's geometry. The base also stores the padding for
        // TextRect, and re-placing the control applies the new inset at once.
        editTextPadding_ = ParseMargins(value);
        UiControl::SetAttribute(name, value);
        SetPos(geometry());
    } else {
        UiControl::SetAttribute(name, value);
        // "nativebkcolor" is not handled by the base and only triggers the look refresh here.
        if (name == QLatin1String("textcolor") || name == QLatin1String("font") ||
            name == QLatin1String("align") || name == QLatin1String("nativebkcolor")) {
            ApplyLineEditLook();
        }
    }
}

QString UiEdit::Text() const {
    return lineEdit_->text();
}

void UiEdit::SetText(const QString& text) {
    lineEdit_->setText(text);
    // Moving the cursor to the start shows the beginning of text longer than the field.
    lineEdit_->setCursorPosition(0);
}

QString UiEdit::TipValue() const {
    return lineEdit_->placeholderText();
}

void UiEdit::SetTipValue(const QString& tip) {
    lineEdit_->setPlaceholderText(tip);
}

void UiEdit::SetPasswordMode(bool on) {
    lineEdit_->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

bool UiEdit::IsPasswordMode() const {
    return lineEdit_->echoMode() == QLineEdit::Password;
}

void UiEdit::SetReadOnly(bool on) {
    lineEdit_->setReadOnly(on);
}

void UiEdit::SetMaxChar(int count) {
    // Zero or negative counts restore 32767, QLineEdit's default limit.
    lineEdit_->setMaxLength(count > 0 ? count : 32767);
}

void UiEdit::SetPos(const QRect& rect) {
    UiControl::SetPos(rect);
    // The line edit is a child, so it is placed in the control's own coordinates starting at
    // (0,0), not in the parent's.
    lineEdit_->setGeometry(QRect(QPoint(0, 0), rect.size()).marginsRemoved(editTextPadding_));
}

void UiEdit::resizeEvent(QResizeEvent* event) {
    UiControl::resizeEvent(event);
    // Covers resizes that do not go through SetPos.
    lineEdit_->setGeometry(rect().marginsRemoved(editTextPadding_));
}

void UiEdit::ApplyLineEditLook() {
    QPalette palette = lineEdit_->palette();
    // A transparent base lets the kit's painted background and border show through the line edit.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, TextColor());
    palette.setColor(QPalette::PlaceholderText, tipColor_);
    lineEdit_->setPalette(palette);
    lineEdit_->setFont(ControlFont());
    // Only the horizontal alignment is taken from the control; the line edit is always centred
    // vertically.
    lineEdit_->setAlignment((textStyle_.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

bool UiEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit_) {
        switch (event->type()) {
            case QEvent::FocusIn:
                SendNotify(QLatin1String(notify::kSetFocus));
                break;
            case QEvent::FocusOut:
                // A popup (input method, context menu) taking focus is not a focus loss.
                if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                    SendNotify(QLatin1String(notify::kKillFocus));
                }
                break;
            default:
                break;
        }
    }
    // The event is never consumed here; the line edit still receives it.
    return UiControl::eventFilter(watched, event);
}

}  // namespace orvx
