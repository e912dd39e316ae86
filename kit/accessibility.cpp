/*
 * Gives Qt's accessibility layer interfaces for the kit's self-painted controls through a factory
 * that QAccessible consults per object. KitControls maps options to check box or radio button
 * roles, other buttons to buttons and labels to static text, and returns null for anything else so
 * Qt uses its own interfaces. AccessibleButton adds the checked state for options and a press
 * action that runs Activate(). InstallKitAccessibility registers the factory once.
 */
#include "kit/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "kit/basic_controls.h"

namespace orvx {

namespace {

class AccessibleButton : public QAccessibleWidget {
public:
    AccessibleButton(UiButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Only options, which include check boxes, report a checked state; plain buttons keep the
        // base state.
        if (const auto* option = dynamic_cast<const UiOption*>(widget())) {
            state.checkable = true;
            state.checked = option->IsSelected();
        }
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // The cast holds because this interface is only built around a UiButton.
            static_cast<UiButton*>(widget())->Activate();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* KitControls(const QString& /*className*/, QObject* object) {
    if (auto* option = dynamic_cast<UiOption*>(object)) {
        // An option in a named group that is not a check box reads as a radio button; a check box,
        // or an option without a group, reads as a check box.
        const QAccessible::Role role =
            dynamic_cast<UiCheckBox*>(object) == nullptr && !option->Group().isEmpty()
                ? QAccessible::RadioButton
                : QAccessible::CheckBox;
        return new AccessibleButton(option, role);
    }
    if (auto* button = dynamic_cast<UiButton*>(object)) {
        return new AccessibleButton(button, QAccessible::Button);
    }
    if (auto* label = dynamic_cast<UiLabel*>(object)) {
        return new QAccessibleWidget(label, QAccessible::StaticText);
    }
    return nullptr;
}

}  // namespace

void InstallKitAccessibility() {
    // The function-local static runs the lambda only on the first call, so later calls never add
    // the factory a second time.
    static const bool installed = [] {
        QAccessible::installFactory(KitControls);
        return true;
    }();
    (void)installed;
}

}  // namespace orvx
