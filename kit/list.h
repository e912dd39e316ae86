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

class UiListOwner {
public:
    virtual ~UiListOwner() = default;
    virtual bool SelectItem(int index, bool takeFocus = false, bool notify = true) = 0;
    virtual const ListItemStyle& ItemStyle() const = 0;
    virtual PaintManager* OwnerManager() const = 0;
};

class UiList : public UiVerticalLayout, public UiListOwner {
public:
    explicit UiList(QWidget* parent = nullptr);
    QString ClassName() const override { return QStringLiteral("List"); }
    void SetAttribute(const QString& name, const QString& value) override;

    int GetCurSel() const { return currentIndex_; }
    bool SelectItem(int index, bool takeFocus = false, bool notify = true) override;
    const ListItemStyle& ItemStyle() const override { return style_; }
    PaintManager* OwnerManager() const override { return Manager(); }

    // Items are UiListLabelElement (other controls are placed but not selectable).
    bool AddAt(UiControl* child, int index) override;
    bool Remove(UiControl* child) override;
    void RemoveAll() override;
    int ScrollOffset() const { return scrollOffset_; }

protected:
    void LayoutChildren(const QRect& area) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Renumber();
    ListItemStyle style_;
    int currentIndex_ = -1;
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

    int GetCurSel() const { return currentIndex_; }
    bool SelectItem(int index, bool takeFocus = false, bool notify = true) override;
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

private:
    void Renumber();
    ListItemStyle style_;
    int currentIndex_ = -1;
    QString normalImage_, hotImage_, pushedImage_, disabledImage_;
};

}  // namespace orvx
