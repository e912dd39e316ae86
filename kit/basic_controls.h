// The kit's leaf controls: Label, Button, Option, CheckBox and Progress.
#pragma once

#include "kit/control.h"

namespace orvx {

class UiLabel : public UiControl {
public:
    explicit UiLabel(QWidget* parent = nullptr);
    QString ClassName() const override { return QStringLiteral("Label"); }

protected:
    void PaintText(QPainter& painter) override;
};

// A button: state images (normal, hot, pushed, disabled, focused), state text colours. A click
// (press and release inside) raises "click" through Activate(). Keyboard: Tab reaches it (a
// mouse click does not take the focus), Enter and Return activate it while it has the focus
// (before any window shortcut on those keys), Space does unless the window has a shortcut on
// Space, and a blue frame shows the focus.
class UiButton : public UiLabel {
public:
    explicit UiButton(QWidget* parent = nullptr);
    QString ClassName() const override { return QStringLiteral("Button"); }
    void SetAttribute(const QString& name, const QString& value) override;

    // What a click does: raises "click". Options then change their selection. Returns false when
    // the control is disabled or hidden (nothing happens then).
    virtual bool Activate();

    void SetNormalImage(const QString& imageAttribute);
    void SetHotImage(const QString& imageAttribute);
    void SetPushedImage(const QString& imageAttribute);
    void SetDisabledImage(const QString& imageAttribute);
    QString NormalImage() const { return normalImage_; }
    QString HotImage() const { return hotImage_; }
    QString PushedImage() const { return pushedImage_; }

    bool IsPushed() const { return pushed_; }

protected:
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter& painter) override;
    QColor StateTextColor() const;

    void PaintBorder(QPainter& painter) override;

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    QString normalImage_, hotImage_, pushedImage_, disabledImage_, focusedImage_;
    QColor hotTextColor_, pushedTextColor_;
    bool pushed_ = false;
};

// An option: selectable, optionally in a radio group (`group`). Changing the selection raises
// "selectchanged" (both ways); in a group, selecting one unselects the others.
class UiOption : public UiButton {
public:
    explicit UiOption(QWidget* parent = nullptr);
    ~UiOption() override;
    QString ClassName() const override { return QStringLiteral("Option"); }
    void SetAttribute(const QString& name, const QString& value) override;
    void Init() override;

    // "click" first, then a grouped option becomes selected and a free one toggles.
    bool Activate() override;

    bool IsSelected() const { return selected_; }
    // Changes the selection; raises "selectchanged" when it changed and `notify` is set.
    void Selected(bool selected, bool notify = true);

    QString Group() const { return group_; }
    void SetGroup(const QString& group);
    void SetSelectedImage(const QString& imageAttribute);
    void SetSelectedHotImage(const QString& imageAttribute);

protected:
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter& painter) override;

private:
    bool selected_ = false;
    QString group_;
    QString selectedImage_, selectedHotImage_;
    QColor selectedTextColor_;
};

class UiCheckBox : public UiOption {
public:
    using UiOption::UiOption;
    QString ClassName() const override { return QStringLiteral("CheckBox"); }
    bool IsChecked() const { return IsSelected(); }
    void SetCheck(bool checked, bool notify = true) { Selected(checked, notify); }
};

// A progress bar: value within [min, max], foreground image drawn over the covered part.
class UiProgress : public UiLabel {
public:
    explicit UiProgress(QWidget* parent = nullptr);
    QString ClassName() const override { return QStringLiteral("Progress"); }
    void SetAttribute(const QString& name, const QString& value) override;

    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Value() const { return value_; }
    void SetMinValue(int value);
    void SetMaxValue(int value);
    void SetValue(int value);
    void SetForeImage(const QString& imageAttribute);

protected:
    void PaintStatusImage(QPainter& painter) override;

private:
    bool horizontal_ = true;
    int min_ = 0, max_ = 100, value_ = 0;
    QString foreImage_;
};

}  // namespace orvx
