/*
 * Builds an in-memory element tree from one skin layout resource and searches it. ReadLayout
 * streams the XML once, attaching each start tag to the innermost element still open, so the first
 * start tag becomes the root and owns every other element through children. FindByName walks that
 * tree with Visit, and the pointers it returns stay valid only while the Layout they came from
 * lives.
 */
#include "layout_tree.h"

#include <QFile>
#include <QXmlStreamReader>

#include "skin/skin_resource.h"

namespace orvx::skintest {

void Element::Visit(const std::function<void(const Element&)>& visitor) const {
    visitor(*this);
    for (const auto& child : children) {
        child->Visit(visitor);
    }
}

Layout ReadLayout(const QString& fileName) {
    Layout layout;
    layout.fileName = fileName;
    QFile file(QString::fromLatin1(kSkinResourcePrefix) + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        layout.error = QStringLiteral("cannot open ") + file.fileName();
        return layout;
    }
    QXmlStreamReader reader(&file);
    // Non-owning pointers to elements whose end tag is not yet read; ownership moves into the
    // tree, so raw is taken before the move.
    std::vector<Element*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartDocument:
                layout.encoding = reader.documentEncoding().toString();
                break;
            case QXmlStreamReader::Comment:
                // Only the first comment that comes before the root's start tag is kept.
                if (layout.firstComment.isEmpty() && !layout.root) {
                    layout.firstComment = reader.text().toString().trimmed();
                }
                break;
            case QXmlStreamReader::StartElement: {
                auto element = std::make_unique<Element>();
                element->tag = reader.name().toString();
                for (const auto& attribute : reader.attributes()) {
                    element->attributes.insert(attribute.name().toString(),
                                               attribute.value().toString());
                }
                Element* raw = element.get();
                if (open.empty()) {
                    layout.root = std::move(element);
                } else {
                    raw->parent = open.back();
                    open.back()->children.push_back(std::move(element));
                }
                open.push_back(raw);
                break;
            }
            case QXmlStreamReader::EndElement:
                open.pop_back();
                break;
            default:
                break;
        }
    }
    // A parse error can leave a partial tree, so it is dropped and callers can test root alone to
    // know whether the file was read.
    if (reader.hasError()) {
        layout.error = fileName + QStringLiteral(": ") + reader.errorString();
        layout.root.reset();
    }
    return layout;
}

std::vector<const Element*> FindByName(const Layout& layout, const QString& name) {
    std::vector<const Element*> found;
    if (layout.root) {
        layout.root->Visit([&](const Element& element) {
            // Attr gives an empty string for a missing attribute, so an empty name matches every
            // element that has no name.
            if (element.Attr(QStringLiteral("name")) == name) {
                found.push_back(&element);
            }
        });
    }
    return found;
}

}  // namespace orvx::skintest
