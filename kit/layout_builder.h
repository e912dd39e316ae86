// LayoutBuilder: turns a layout file of the skin into a tree of controls.
//
// The file's root element is the window element (`Window`, compared without regard to case),
// whose attributes (size, caption, roundcorner, sizebox, mininfo) go to the paint manager and
// whose Font children (id, name, size, bold, underline, italic, default, shared) register fonts;
// its first control element becomes the root. A file whose root is a control (a page) yields
// that control. Control tags are compared exactly; tags the kit does not know go to the
// builder callback, and a tag nobody knows is reported with qWarning and skipped with its
// subtree. Attributes are applied in document order.
//
// UI thread only.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvx {

class PaintManager;
class UiContainer;
class UiControl;

// Creates the controls of tags the kit does not know.
class BuilderCallback {
public:
    virtual ~BuilderCallback() = default;
    // A new control for `tag`, or nullptr when this callback does not handle it.
    virtual UiControl* CreateControl(const QString& tag) = 0;
};

class LayoutBuilder {
public:
    explicit LayoutBuilder(PaintManager& manager, BuilderCallback* callback = nullptr);

    // Builds the layout file `fileName` from the manager's skin root. The new tree is a child
    // of `parent` when given (not yet attached: call PaintManager::AttachTree or
    // UiContainer::Add). Returns nullptr (and logs why) when the file is missing or malformed
    // or holds no control.
    UiControl* BuildFile(const QString& fileName, UiContainer* parent = nullptr);
    UiControl* BuildXml(const QByteArray& xml, UiContainer* parent = nullptr);

    // A control for a kit tag ("Button", ...), or nullptr when the kit does not know it.
    static UiControl* CreateKitControl(const QString& tag);

    // The last error ("" after a success).
    QString LastError() const { return lastError_; }

private:
    PaintManager& manager_;
    BuilderCallback* callback_;
    QString lastError_;
};

}  // namespace orvx
