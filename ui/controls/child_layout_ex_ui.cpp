/*
 * Keeps the xmlfile attribute and, on Init, builds that page through the window's paint manager
 * with a DialogBuilderCallbackEx, so that custom tags resolve, then replaces every child with the
 * page's root.
 */
#include "ui/controls/child_layout_ex_ui.h"

#include "kit/layout_builder.h"
#include "kit/paint_manager.h"
#include "ui/controls/dialog_builder_callback_ex.h"

namespace orvx {

CChildLayoutExUI::CChildLayoutExUI(QWidget* parent) : UiVerticalLayout(parent) {}

void CChildLayoutExUI::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("xmlfile")) {
        xmlFile_ = value;
    }
    UiVerticalLayout::SetAttribute(name, value);
}

void CChildLayoutExUI::Init() {
    if (xmlFile_.isEmpty() || Manager() == nullptr) {
        return;
    }
    // The callback lives only during this build; its parent window is the paint manager's window.
    DialogBuilderCallbackEx callback(Manager()->PaintWindow());
    LayoutBuilder builder(*Manager(), &callback);
    UiControl* page = builder.BuildFile(xmlFile_);
    RemoveAll();
    if (page != nullptr) {
        Add(page);
    }
}

}  // namespace orvx
