// A plain element tree of one skin layout, read with QXmlStreamReader, so the tests can check
// the layouts' contract (names, kinds, attributes, images) without the window kit.
#pragma once

#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace orvx::skintest {

struct Element {
    QString tag;
    QMap<QString, QString> attributes;
    std::vector<std::unique_ptr<Element>> children;
    const Element* parent = nullptr;

    QString Attr(const QString& name) const { return attributes.value(name); }
    // Depth-first, this element first.
    void Visit(const std::function<void(const Element&)>& visitor) const;
};

struct Layout {
    QString fileName;
    QString firstComment;  // text of the comment that opens the file
    QString encoding;      // from the XML declaration
    std::unique_ptr<Element> root;
    QString error;  // empty when the file was read
};

// Reads ":/skin/<fileName>". On failure `root` is null and `error` says why.
Layout ReadLayout(const QString& fileName);

// Every element named `name` in the layout.
std::vector<const Element*> FindByName(const Layout& layout, const QString& name);

}  // namespace orvx::skintest
