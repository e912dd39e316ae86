/*
 * Turns layout XML into a control tree by recursive descent over a QXmlStreamReader. LayoutBuilder
 * reads the file bytes from the skin root. BuildXml then makes one DocumentBuilder per document,
 * which writes into the builder's lastError_ by reference. DocumentBuilder looks at the first
 * start element: a Window sends its attributes and Font children to the paint manager and takes
 * its first control child as the root, while any other element is itself the root. Each control
 * element becomes a kit control from the tag table, or else one from the callback. It gets its
 * attributes in document order and adopts child controls only when it is a container.
 */
#include "kit/layout_builder.h"

#include <QDebug>
#include <QXmlStreamReader>

#include <functional>
#include <map>

#include "kit/basic_controls.h"
#include "kit/container.h"
#include "kit/edit.h"
#include "kit/list.h"
#include "kit/paint_manager.h"
#include "kit/skin.h"

namespace orvx {

namespace {

using Factory = std::function<UiControl*()>;

// Built once, on first use, as a function-local static. It maps exact, case-sensitive tag names to
// factories, and each factory call allocates a new control that the caller then owns.
const std::map<QString, Factory>& KitFactories() {
    static const std::map<QString, Factory> factories = {
        {QStringLiteral("Control"), [] { return new UiControl; }},
        {QStringLiteral("Container"), [] { return new UiContainer; }},
        {QStringLiteral("VerticalLayout"), [] { return new UiVerticalLayout; }},
        {QStringLiteral("HorizontalLayout"), [] { return new UiHorizontalLayout; }},
        {QStringLiteral("TabLayout"), [] { return new UiTabLayout; }},
        {QStringLiteral("Label"), [] { return new UiLabel; }},
        {QStringLiteral("Button"), [] { return new UiButton; }},
        {QStringLiteral("Option"), [] { return new UiOption; }},
        {QStringLiteral("CheckBox"), [] { return new UiCheckBox; }},
        {QStringLiteral("Progress"), [] { return new UiProgress; }},
        {QStringLiteral("Edit"), [] { return new UiEdit; }},
        {QStringLiteral("Combo"), [] { return new UiCombo; }},
        {QStringLiteral("List"), [] { return new UiList; }},
        {QStringLiteral("ListLabelElement"), [] { return new UiListLabelElement; }},
    };
    return factories;
}

// A case-insensitive match, used only for the structural tags Window, Font, Image and Default;
// control tags go through the factory map, which matches case exactly.
bool NameIs(QStringView name, const char* expected) {
    return name.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

// Builds one document. Holds the reader and the manager for the recursive descent.
class DocumentBuilder {
public:
    // `error` aliases the LayoutBuilder's lastError_, so a failure written here is what LastError
    // returns. One builder serves one Build call, because its reader keeps the data it was given.
    DocumentBuilder(PaintManager& manager, BuilderCallback* callback, QString& error)
        : manager_(manager), callback_(callback), error_(error) {}

    UiControl* Build(const QByteArray& xml) {
        reader_.addData(xml);
        // Input with no start element at all, such as an empty or whitespace-only document, gets
        // the fixed message; a parse error before the first element gets the reader's own text
        // instead.
        if (!reader_.readNextStartElement()) {
            error_ = reader_.hasError() ? reader_.errorString()
                                        : QStringLiteral("the layout holds no element");
            return nullptr;
        }
        UiControl* root = nullptr;
        if (NameIs(reader_.name(), "Window")) {
            root = ReadWindow();
        } else {
            root = ReadControl();
        }
        if (reader_.hasError()) {
            error_ =
                QStringLiteral("line %1: %2").arg(reader_.lineNumber()).arg(reader_.errorString());
            delete root;
            return nullptr;
        }
        // Reached when the root tag was unknown and skipped, or when a Window held no control
        // element; error_ stays empty only on success.
        if (root == nullptr && error_.isEmpty()) {
            error_ = QStringLiteral("the layout holds no control");
        }
        return root;
    }

private:
    UiControl* ReadWindow() {
        ApplyWindowAttributes();
        UiControl* root = nullptr;
        // readNextStartElement returns false at the Window's end element, so this loop sees only
        // direct children; ReadControl consumes each control's whole subtree.
        while (reader_.readNextStartElement()) {
            const QStringView name = reader_.name();
            if (NameIs(name, "Font")) {
                ReadFont();
                // ReadFont reads only attributes, so the element's content must still be skipped
                // to keep the reader at the Window's level.
                reader_.skipCurrentElement();
            } else if (NameIs(name, "Image") || NameIs(name, "Default")) {
                reader_.skipCurrentElement();  // images load by file name on demand
            } else if (root == nullptr) {
                root = ReadControl();
            } else {
                qWarning("layout: a second root control <%s> is ignored",
                         qPrintable(name.toString()));
                reader_.skipCurrentElement();
            }
        }
        return root;
    }

    void ApplyWindowAttributes() {
        // Attribute names here are compared exactly, unlike the Window tag; any other attribute is
        // silently ignored.
        for (const QXmlStreamAttribute& attribute : reader_.attributes()) {
            const QString name = attribute.name().toString();
            const QString value = attribute.value().toString();
            if (name == QLatin1String("size")) {
                manager_.SetInitSize(ParseSize(value));
            } else if (name == QLatin1String("caption")) {
                manager_.SetCaption(ParseFourInts(value));
            } else if (name == QLatin1String("roundcorner")) {
                manager_.SetRoundCorner(ParseSize(value));
            } else if (name == QLatin1String("sizebox")) {
                manager_.SetSizeBox(ParseMargins(value));
            } else if (name == QLatin1String("mininfo")) {
                manager_.SetMinInfo(ParseSize(value));
            }
        }
    }

    void ReadFont() {
        const QXmlStreamAttributes attributes = reader_.attributes();
        const auto text = [&](const char* key) { return attributes.value(QLatin1String(key)); };
        const QString idText = text("id").toString();
        // A missing, empty or non-numeric id registers as font 0, and a missing size reads as 0
        // through toInt; missing flags reach ParseBool as empty strings.
        manager_.AddFont(
            idText.isEmpty() ? 0 : idText.toInt(), text("name").toString(), text("size").toInt(),
            ParseBool(text("bold").toString()), ParseBool(text("underline").toString()),
            ParseBool(text("italic").toString()), ParseBool(text("default").toString()),
            ParseBool(text("shared").toString()));
    }

    // Reads the current element and its subtree; the reader ends on its end element.
    UiControl* ReadControl() {
        const QString tag = reader_.name().toString();
        // Kit tags take precedence: the callback is asked only for tags absent from the factory
        // map.
        UiControl* control = LayoutBuilder::CreateKitControl(tag);
        if (control == nullptr && callback_ != nullptr) {
            control = callback_->CreateControl(tag);
        }
        if (control == nullptr) {
            qWarning("layout: unsupported element <%s> skipped with its contents", qPrintable(tag));
            reader_.skipCurrentElement();
            return nullptr;
        }
        // Attributes are applied before any child is read, so a parent's attributes are always set
        // before its children's.
        for (const QXmlStreamAttribute& attribute : reader_.attributes()) {
            control->SetAttribute(attribute.name().toString(), attribute.value().toString());
        }
        // Only UiContainer-derived controls adopt children. For any other control, each child
        // element is skipped whole with a warning, and the control is still returned.
        auto* container = dynamic_cast<UiContainer*>(control);
        while (reader_.readNextStartElement()) {
            if (container == nullptr) {
                qWarning("layout: <%s> holds no controls; <%s> skipped", qPrintable(tag),
                         qPrintable(reader_.name().toString()));
                reader_.skipCurrentElement();
                continue;
            }
            // Recursion depth follows the XML nesting. A null child (an unknown tag) has already
            // been skipped, so the loop resumes at its next sibling.
            if (UiControl* child = ReadControl()) {
                container->Add(child);
            }
        }
        return control;
    }

    PaintManager& manager_;
    BuilderCallback* callback_;
    QString& error_;
    QXmlStreamReader reader_;
};

}  // namespace

LayoutBuilder::LayoutBuilder(PaintManager& manager, BuilderCallback* callback)
    : manager_(manager), callback_(callback) {}

// An unreadable or empty file is reported without parsing. The message joins the skin root and the
// file name with nothing between them.
UiControl* LayoutBuilder::BuildFile(const QString& fileName, UiContainer* parent) {
    const QByteArray xml = ReadSkinFile(manager_.SkinRoot(), fileName);
    if (xml.isEmpty()) {
        lastError_ = QStringLiteral("cannot read layout %1%2").arg(manager_.SkinRoot(), fileName);
        qWarning("layout: %s", qPrintable(lastError_));
        return nullptr;
    }
    UiControl* root = BuildXml(xml, parent);
    if (root == nullptr) {
        qWarning("layout: %s: %s", qPrintable(fileName), qPrintable(lastError_));
    }
    return root;
}

UiControl* LayoutBuilder::BuildXml(const QByteArray& xml, UiContainer* parent) {
    // Cleared first, because DocumentBuilder writes only on failure.
    lastError_.clear();
    DocumentBuilder builder(manager_, callback_, lastError_);
    UiControl* root = builder.Build(xml);
    // On failure nothing is attached to `parent`.
    if (root != nullptr && parent != nullptr) {
        parent->Add(root);
    }
    return root;
}

UiControl* LayoutBuilder::CreateKitControl(const QString& tag) {
    const auto& factories = KitFactories();
    const auto it = factories.find(tag);
    // Each call makes a fresh control; an unknown tag returns nullptr without logging.
    return it == factories.end() ? nullptr : it->second();
}

}  // namespace orvx
