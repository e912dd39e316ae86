// Containers: controls that hold and place other controls.
//
// Sizing rules (all coordinates are the container's own): the inner area is the container's
// rectangle minus `inset`. A child's `padding` is its outer margin. In a vertical layout, children
// with a fixed height get it, and the height left over is shared equally by the flexible ones
// (those without a fixed height); a child without a fixed width spans the inner width minus its
// left and right padding. The horizontal layout is the same turned by 90 degrees. A `float` child
// is placed at its `pos` (relative to the container) with its fixed size and takes no space.
// A tab layout gives every page the whole inner area and shows only the selected one.
#pragma once

#include <QList>

#include "kit/control.h"

namespace orvx {

class UiContainer : public UiControl {
public:
    explicit UiContainer(QWidget* parent = nullptr);

    QString ClassName() const override { return QStringLiteral("Container"); }
    void SetAttribute(const QString& name, const QString& value) override;

    // Child management. Add/AddAt re-parent the child to this container and attach it to the
    // manager (registering its name); Remove deletes the child; the container owns its children.
    bool Add(UiControl* child);
    virtual bool AddAt(UiControl* child, int index);
    virtual bool Remove(UiControl* child);
    virtual void RemoveAll();
    int Count() const { return static_cast<int>(items_.size()); }
    UiControl* ItemAt(int index) const;
    int IndexOf(const UiControl* child) const;
    const QList<UiControl*>& Items() const { return items_; }

    QMargins Inset() const { return inset_; }
    void SetInset(const QMargins& inset);
    int ChildPadding() const { return childPadding_; }
    void SetChildPadding(int padding);

    void SetPos(const QRect& rect) override;

protected:
    void PropagateVisibility() override;
    // Places the children inside `area` (this container's coordinates, inset removed).
    virtual void LayoutChildren(const QRect& area);
    // Whether a child at `index` is shown when this container is.
    virtual bool ChildShownAt(int index) const;
    // Places the visible floating children and returns the other visible ones, in order: those
    // that take part in the layout.
    QList<UiControl*> FlowChildren();
    // Places a floating child at its `pos`, any other on `area` minus its padding.
    void PlaceOnArea(UiControl* child, const QRect& area);
    void PlaceFloat(UiControl* child);
    QList<UiControl*> items_;

private:
    QMargins inset_;
    int childPadding_ = 0;
};

class UiVerticalLayout : public UiContainer {
public:
    using UiContainer::UiContainer;
    QString ClassName() const override { return QStringLiteral("VerticalLayout"); }

protected:
    void LayoutChildren(const QRect& area) override;
};

class UiHorizontalLayout : public UiContainer {
public:
    using UiContainer::UiContainer;
    QString ClassName() const override { return QStringLiteral("HorizontalLayout"); }

protected:
    void LayoutChildren(const QRect& area) override;
};

class UiTabLayout : public UiContainer {
public:
    using UiContainer::UiContainer;
    QString ClassName() const override { return QStringLiteral("TabLayout"); }
    void SetAttribute(const QString& name, const QString& value) override;

    int CurSel() const { return currentIndex_; }
    // Shows page `index` and hides the others. Returns false for an index out of range.
    bool SelectItem(int index);

protected:
    void LayoutChildren(const QRect& area) override;
    void PropagateVisibility() override;
    bool ChildShownAt(int index) const override;

private:
    int currentIndex_ = 0;
};

}  // namespace orvx
