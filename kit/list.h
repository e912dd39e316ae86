// List, ListLabelElement and Combo.
//
// A List stacks its items vertically (each item keeps its fixed height, or the list's
// `itemheight`, default 22), scrolls when they do not fit, and keeps one selected item. Items
// without their own font or colours take the list's item settings (`itemfont`,
// `itemtextcolor`, `itembkcolor`, `itemselectedtextcolor`, `itemselectedbkcolor`,
// `itemhottextcolor`, `itemhotbkcolor`, `itemalign`, `itemtextpadding`); `sepheight` is the gap
// between items.
// Selecting raises "itemselect" from the list (wParam new index, lParam previous index).
//
// A Combo holds the same kind of items but shows only the selected one; a click opens a popup
// list. Choosing an entry selects it ("itemselect" from the combo).
#pragma once

#include "kit/container.h"

class QScrollBar;

namespace orvx {

class UiListOwner;

// One text row of a List or Combo.
class UiListLabelElement : public UiControl {
public:
    explicit UiListLabelElement(QWidget* parent = nullptr);
    QString ClassName() const override { return QStringLiteral("ListLabelElement"); }
    void SetAttribute(const QString& name, const QString& value) override;

    int Index() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    bool IsSelected() const { return selected_; }
    // Selects this item in its owner (list or combo). Returns false when it has no owner.
    bool Select(bool select = true, bool notify = true);
    void SetSelectedState(bool selected);  // display state only, set by the owner
    void SetOwner(UiListOwner* owner) { owner_ = owner; }
    UiListOwner* Owner() const { return owner_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    UiListOwner* owner_ = nullptr;
    int index_ = -1;
    bool selected_ = false;
    bool hot_ = false;
};

// Item look shared by List and Combo.
struct ListItemStyle {
    int font = -1;
    int height = 22;
    QColor textColor{Qt::black};
    QColor bkColor;
    QColor selectedTextColor{Qt::black};
    QColor selectedBkColor{0xc1, 0xe3, 0xff};
    QColor hotTextColor;
    QColor hotBkColor;
    QMargins textPadding;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    // Applies an item* attribute; false when `name` is not one.
    bool Apply(const QString& name, const QString& value);
};

// What a List and a Combo share: their rows are UiListLabelElement items (other controls are
// placed but not selectable), at most one of them is selected, and they take the owner's look.
class UiListOwner {
public:
    virtual ~UiListOwner() = default;

    int GetCurSel() const { return currentIndex_; }
    // Selects row `index` (-1: none), unselecting the previous one, and raises "itemselect"
    // (wParam new index, lParam previous index) when `notify`. Selecting the selected row again
    // does nothing and returns true; an index that names no row returns false and changes nothing.
    bool SelectItem(int index, bool takeFocus = false, bool notify = true);
    virtual const ListItemStyle& ItemStyle() const = 0;
    virtual PaintManager* OwnerManager() const = 0;

protected:
    // `rows` is the container holding the rows: the List or Combo itself.
    explicit UiListOwner(UiContainer& rows) : rows_(rows) {}
    // Runs after the selection moved to `item` (nullptr: none), before it is announced.
    virtual void SelectionMoved(UiListLabelElement* item, bool takeFocus) = 0;
    // Keep the selection on the same row after the container inserted or removed the child at
    // `index` (-1: a child it does not hold) or removed all of them.
    void RowInserted(int index);
    void RowRemoved(int index);
    void RowsCleared() { currentIndex_ = -1; }

private:
    void Renumber();
    UiContainer& rows_;
    int currentIndex_ = -1;
};

class UiList : public UiVerticalLayout, public UiListOwner {
public:
    explicit UiList(QWidget* parent = nullptr);
    QString ClassName() const override { return QStringLiteral("List"); }
    void SetAttribute(const QString& name, const QString& value) override;

    const ListItemStyle& ItemStyle() const override { return style_; }
    PaintManager* OwnerManager() const override { return Manager(); }

    bool AddAt(UiControl* child, int index) override;
    bool Remove(UiControl* child) override;
    void RemoveAll() override;
    int ScrollOffset() const { return scrollOffset_; }

protected:
    void LayoutChildren(const QRect& area) override;
    void wheelEvent(QWheelEvent* event) override;
    // Scrolls the selected item into view.
    void SelectionMoved(UiListLabelElement* item, bool takeFocus) override;

private:
    ListItemStyle style_;
    int scrollOffset_ = 0;
    int separatorHeight_ = 0;  // `sepheight`: gap between items
    bool vscrollbar_ = false;
    QScrollBar* scrollBar_;
};

class UiCombo : public UiContainer, public UiListOwner {
public:
    explicit UiCombo(QWidget* parent = nullptr);
    QString ClassName() const override { return QStringLiteral("Combo"); }
    void SetAttribute(const QString& name, const QString& value) override;

    const ListItemStyle& ItemStyle() const override { return style_; }
    PaintManager* OwnerManager() const override { return Manager(); }
    // Text of the selected item, "" when none.
    QString Text() const override;

    // Opens the popup list (returns at once; the choice arrives as "itemselect").
    void ShowDropDown();
    bool AddAt(UiControl* child, int index) override;
    bool Remove(UiControl* child) override;
    void RemoveAll() override;

protected:
    void LayoutChildren(const QRect& area) override;
    bool ChildShownAt(int index) const override;
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void SelectionMoved(UiListLabelElement* item, bool takeFocus) override;

private:
    ListItemStyle style_;
    QString normalImage_, hotImage_, pushedImage_, disabledImage_;
};

}  // namespace orvx
