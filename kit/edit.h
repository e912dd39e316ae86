// Edit: a real QLineEdit inside a kit control (input methods, selection, password echo). The kit
// control paints background and border; the line edit shows text and prompt (`tipvalue`).
// Raises "setfocus", "killfocus", "textchanged" and "return".
#pragma once

#include "kit/control.h"

class QLineEdit;

namespace orvx {

class UiEdit : public UiControl {
public:
    explicit UiEdit(QWidget* parent = nullptr);
    ~UiEdit() override;
    QString ClassName() const override { return QStringLiteral("Edit"); }
    void SetAttribute(const QString& name, const QString& value) override;
    void Init() override { ApplyLineEditLook(); }

    QString Text() const override;
    void SetText(const QString& text) override;
    QString TipValue() const;
    void SetTipValue(const QString& tip);
    void SetPasswordMode(bool on);
    bool IsPasswordMode() const;
    void SetReadOnly(bool on);
    void SetMaxChar(int count);

    QLineEdit* LineEdit() const { return lineEdit_; }  // owned by this control
    void SetPos(const QRect& rect) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyLineEditLook();
    QLineEdit* lineEdit_;
    QMargins editTextPadding_;
    QColor tipColor_{0xba, 0xba, 0xba};
};

}  // namespace orvx
