// CChildLayoutExUI: a container that loads a page layout (`xmlfile`) from the skin into the
// window it belongs to, through DialogBuilderCallbackEx, so the page's own custom elements
// ("WndMediaDisplay", ...) are built. The page's controls join the window's paint manager: they
// are found by name through the window and their notifications carry this control's
// `virtualwnd`.
//
// Owner thread: the UI thread.
#pragma once

#include "kit/container.h"

namespace orvx {

class CChildLayoutExUI : public UiVerticalLayout {
public:
    explicit CChildLayoutExUI(QWidget* parent = nullptr);
    QString ClassName() const override { return QStringLiteral("CChildLayoutExUI"); }

    // "xmlfile" is kept as the page's file name; every pair then goes to the container.
    void SetAttribute(const QString& name, const QString& value) override;
    // Without a file name nothing happens. Otherwise the page is built with the paint
    // manager's window as parent of hosted surfaces; its root becomes the only child, and a page
    // that cannot be built leaves the container empty.
    void Init() override;

    QString XmlFile() const { return xmlFile_; }

private:
    QString xmlFile_;
};

}  // namespace orvx
