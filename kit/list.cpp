/*
 * Implements list rows, the selection logic they share, a scrolling List and a popup Combo.
 * UiListOwner keeps the selected index over its container's children. Inserts and removals made
 * through the AddAt and Remove overrides call RowInserted or RowRemoved, which shift that index
 * and then Renumber, giving each UiListLabelElement its owner, index and selected flag. Rows paint
 * from the owner's ListItemStyle and send clicks to SelectItem, which updates the rows' display
 * state, runs the subclass's SelectionMoved hook and then sends itemselect. UiList stacks rows
 * from the top, offset by a scroll value kept in step with its QScrollBar; UiCombo places no rows
 * and shows them as QMenu actions.
 */
#include "kit/list.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "kit/paint_manager.h"

namespace orvx {

namespace {

// Translucent grey painted over a disabled combo when no disabled image was drawn.
const QColor kDisabledComboVeil = QColor(0x80, 0x80, 0x80, 0x90);
// Width of the list's scroll bar, taken from the right edge of the layout area.
constexpr int kScrollBarWidth = 10;
// Pixels scrolled for each wheel notch of 120 angle-delta units.
constexpr int kWheelStep = 30;

}  // namespace

// Returns true for every item* name it handles, so callers know to skip their own handling;
// numbers that do not parse become 0 through toInt.
bool ListItemStyle::Apply(const QString& name, const QString& value) {
    if (name == QLatin1String("itemfont")) {
        font = value.toInt();
    } else if (name == QLatin1String("itemheight")) {
        // Clamped to at least 1 so a zero or negative value still leaves a visible row, e.g. "0"
        // gives 1.
        height = std::max(1, value.toInt());
    } else if (name == QLatin1String("itemtextcolor")) {
        textColor = ParseColor(value);
    } else if (name == QLatin1String("itembkcolor")) {
        bkColor = ParseColor(value);
    } else if (name == QLatin1String("itemselectedtextcolor")) {
        selectedTextColor = ParseColor(value);
    } else if (name == QLatin1String("itemselectedbkcolor")) {
        selectedBkColor = ParseColor(value);
    } else if (name == QLatin1String("itemhottextcolor")) {
        hotTextColor = ParseColor(value);
    } else if (name == QLatin1String("itemhotbkcolor")) {
        hotBkColor = ParseColor(value);
    } else if (name == QLatin1String("itemtextpadding")) {
        textPadding = ParseMargins(value);
    } else if (name == QLatin1String("itemalign")) {
        // Only the horizontal part comes from the value, matched by substring; vertical centring
        // is always added. "center" wins over "right" when both appear, and anything else gives
        // left.
        Qt::Alignment horizontal = Qt::AlignLeft;
        if (value.contains(QLatin1String("center"))) {
            horizontal = Qt::AlignHCenter;
        } else if (value.contains(QLatin1String("right"))) {
            horizontal = Qt::AlignRight;
        }
        align = horizontal | Qt::AlignVCenter;
    } else {
        return false;
    }
    return true;
}

// --- ListLabelElement --------------------------------------------------------------------------

UiListLabelElement::UiListLabelElement(QWidget* parent) : UiControl(parent) {
    // WA_Hover makes Qt deliver the enter and leave events that drive the hot_ highlight.
    setAttribute(Qt::WA_Hover);
}

void UiListLabelElement::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("selected")) {
        if (ParseBool(value)) {
            // Only a true value selects, and it sends no notification; a false value leaves the
            // state as it is.
            Select(true, false);
        }
    } else {
        UiControl::SetAttribute(name, value);
    }
}

// Without an owner, only the flag is stored and false is returned. Deselecting changes just this
// row's display state. Selecting goes through the owner, so the previous row is cleared and the
// owner's index moves.
bool UiListLabelElement::Select(bool select, bool notify) {
    if (owner_ == nullptr) {
        selected_ = select;
        return false;
    }
    if (!select) {
        SetSelectedState(false);
        return true;
    }
    return owner_->SelectItem(index_, false, notify);
}

void UiListLabelElement::SetSelectedState(bool selected) {
    selected_ = selected;
    update();
}

void UiListLabelElement::paintEvent(QPaintEvent* event) {
    if (owner_ == nullptr) {
        UiControl::paintEvent(event);
        return;
    }
    // Colours come from the owner's shared style, not from the item's own attributes.
    const ListItemStyle& style = owner_->ItemStyle();
    QPainter painter(this);
    QColor background = style.bkColor;
    QColor text = style.textColor;
    if (selected_) {
        background = style.selectedBkColor;
        text = style.selectedTextColor;
    } else if (hot_) {
        // Hot colours are optional: an unset (invalid) colour keeps the normal one, whereas the
        // selected colours always replace it.
        background = style.hotBkColor.isValid() ? style.hotBkColor : background;
        text = style.hotTextColor.isValid() ? style.hotTextColor : text;
    }
    // An invalid or fully transparent background skips the fill, leaving whatever was painted
    // behind the row.
    if (background.isValid() && background.alpha() != 0) {
        painter.fillRect(rect(), background);
    }
    PaintBkImage(painter);
    PaintManager* manager = owner_->OwnerManager();
    // style.font is passed to the manager as a font id; with no manager, the widget's own font is
    // used.
    painter.setFont(manager != nullptr ? manager->Font(style.font) : font());
    painter.setPen(text);
    // Text is drawn on a single line inside the item padding, aligned as itemalign set it.
    painter.drawText(rect().marginsRemoved(style.textPadding),
                     static_cast<int>(style.align) | Qt::TextSingleLine, Text());
}

void UiListLabelElement::mousePressEvent(QMouseEvent* event) {
    // Accepted in every case, so the press does not propagate to the parent widget.
    event->accept();
    if (owner_ == nullptr || !isEnabled() || event->button() != Qt::LeftButton) {
        return;
    }
    // The click notification goes out before the selection changes, so its handler still sees the
    // previous selection. SelectItem then takes focus for the owner and sends itemselect.
    SendNotify(QLatin1String(notify::kItemClick));
    owner_->SelectItem(index_, true, true);
}

void UiListLabelElement::enterEvent(QEnterEvent* event) {
    // hot_ only tints painting, and the selected colours take precedence over it.
    hot_ = true;
    update();
    UiControl::enterEvent(event);
}

void UiListLabelElement::leaveEvent(QEvent* event) {
    hot_ = false;
    update();
    UiControl::leaveEvent(event);
}

// --- ListOwner ---------------------------------------------------------------------------------

bool UiListOwner::SelectItem(int index, bool takeFocus, bool notify) {
    // This early return keeps repeated clicks on the selected row from sending itemselect again.
    if (index == currentIndex_) {
        return true;
    }
    auto* item = dynamic_cast<UiListLabelElement*>(rows_.ItemAt(index));
    // A non-negative index must name a UiListLabelElement; any other control there, or no child at
    // all, returns false with nothing changed. A negative index passes as "no selection".
    if (index >= 0 && item == nullptr) {
        return false;
    }
    // Reported as lParam: moving from row 2 to row 5 sends wParam 5 and lParam 2, and with no
    // earlier selection lParam is -1.
    const int previous = currentIndex_;
    if (auto* old = dynamic_cast<UiListLabelElement*>(rows_.ItemAt(previous))) {
        old->SetSelectedState(false);
    }
    currentIndex_ = index;
    if (item != nullptr) {
        item->SetSelectedState(true);
    }
    // The hook runs after the state has changed but before the notification, so a List has already
    // scrolled the row into view when handlers run.
    SelectionMoved(item, takeFocus);
    if (notify) {
        rows_.SendNotify(QLatin1String(notify::kItemSelect), static_cast<uintptr_t>(index),
                         static_cast<intptr_t>(previous));
    }
    return true;
}

// Inserting at or before the selected row pushes the selection down one, e.g. selection 3 plus an
// insert at 1 gives 4. With no selection, any non-negative index leaves it at -1.
void UiListOwner::RowInserted(int index) {
    if (index <= currentIndex_) {
        ++currentIndex_;
    }
    Renumber();
}

// Removing the selected row clears the selection rather than moving it. Removing an earlier row
// shifts the index up one, e.g. 4 becomes 3 after row 1 goes.
void UiListOwner::RowRemoved(int index) {
    if (index == currentIndex_) {
        currentIndex_ = -1;
    } else if (index < currentIndex_) {
        --currentIndex_;
    }
    Renumber();
}

// Rewrites the owner, index and selected flag of every label row on each change, so rows shifted
// by an insert or removal pick up correct values; the cost is linear in the row count.
void UiListOwner::Renumber() {
    for (int i = 0; i < rows_.Count(); ++i) {
        if (auto* item = dynamic_cast<UiListLabelElement*>(rows_.ItemAt(i))) {
            item->SetOwner(this);
            item->SetIndex(i);
            item->SetSelectedState(i == currentIndex_);
        }
    }
}

// --- List --------------------------------------------------------------------------------------

UiList::UiList(QWidget* parent)
    : UiVerticalLayout(parent),
      UiListOwner(static_cast<UiContainer&>(*this)),
      scrollBar_(new QScrollBar(this)) {
    scrollBar_->setOrientation(Qt::Vertical);
    // Stays hidden until LayoutChildren finds the content taller than the area with vscrollbar
    // set.
    scrollBar_->hide();
    // The lambda relayouts through SetPos(geometry()) only when the value differs from
    // scrollOffset_. This keeps the setValue inside LayoutChildren, which passes the
    // already-clamped offset, from triggering a second layout.
    QObject::connect(scrollBar_, &QScrollBar::valueChanged, scrollBar_, [this](int value) {
        if (value != scrollOffset_) {
            scrollOffset_ = value;
            SetPos(geometry());
        }
    });
}

void UiList::SetAttribute(const QString& name, const QString& value) {
    // Item style changes both repaint and call NeedUpdate, since itemheight moves every row.
    if (style_.Apply(name, value)) {
        update();
        NeedUpdate();
    } else if (name == QLatin1String("vscrollbar")) {
        vscrollbar_ = ParseBool(value);
        NeedUpdate();
    } else if (name == QLatin1String("sepheight")) {
        // Negative gaps are clamped to 0.
        separatorHeight_ = std::max(0, value.toInt());
        NeedUpdate();
    } else if (name == QLatin1String("header") || name == QLatin1String("hscrollbar")) {
        // The list has no header row and scrolls only vertically.
    } else {
        UiVerticalLayout::SetAttribute(name, value);
    }
}

// Scrolls by the least amount that brings the row fully inside the inset area. For example, a row
// whose top sits 15 px above the area's top lowers the offset by 15. The scroll bar's valueChanged
// handler then relayouts.
void UiList::SelectionMoved(UiListLabelElement* item, bool takeFocus) {
    // Clearing the selection leaves both the scroll position and focus as they are.
    if (item == nullptr) {
        return;
    }
    const QRect area = rect().marginsRemoved(Inset());
    const QRect place = item->geometry();
    if (place.top() < area.top()) {
        scrollBar_->setValue(scrollOffset_ - (area.top() - place.top()));
    } else if (place.bottom() > area.bottom()) {
        scrollBar_->setValue(scrollOffset_ + (place.bottom() - area.bottom()));
    }
    if (takeFocus) {
        setFocus(Qt::OtherFocusReason);
    }
}

// The base class places the child first; only when that succeeds is the selected index shifted and
// the rows renumbered.
bool UiList::AddAt(UiControl* child, int index) {
    if (!UiVerticalLayout::AddAt(child, index)) {
        return false;
    }
    RowInserted(index);
    return true;
}

bool UiList::Remove(UiControl* child) {
    // Taken before removal, while the child is still held.
    const int index = IndexOf(child);
    if (!UiVerticalLayout::Remove(child)) {
        return false;
    }
    RowRemoved(index);
    return true;
}

void UiList::RemoveAll() {
    UiVerticalLayout::RemoveAll();
    // After the base has removed every child, the selection is cleared and the scroll resets to
    // the top.
    RowsCleared();
    scrollOffset_ = 0;
    scrollBar_->setValue(0);
}

// Works in two passes. The first sums row heights, vertical paddings and the gaps (one fewer than
// the rows) to size the scroll range; the second places each row. For example, three 22 px rows
// with no padding and sepheight 2 give 70 px, so a 50 px area scrolls over 0..20.
void UiList::LayoutChildren(const QRect& area) {
    const QList<UiControl*> flow = FlowChildren();
    const auto rowHeight = [this](const UiControl* child) {
        // A child's FixedHeight beats itemheight; a value of 0 or less counts as unset.
        return child->FixedHeight() > 0 ? child->FixedHeight() : style_.height;
    };
    int contentHeight = 0;
    for (const UiControl* child : flow) {
        contentHeight += rowHeight(child) + child->Padding().top() + child->Padding().bottom();
    }
    contentHeight += separatorHeight_ * std::max(0, static_cast<int>(flow.size()) - 1);
    // With vscrollbar off, the bar stays hidden even when the rows overflow the area.
    const bool scrolling = vscrollbar_ && contentHeight > area.height();
    const int maxOffset = std::max(0, contentHeight - area.height());
    // Clamped on every layout, so a shrinking list or a growing area cannot leave blank space
    // below the last row.
    scrollOffset_ = std::clamp(scrollOffset_, 0, maxOffset);
    scrollBar_->setVisible(scrolling);
    if (scrolling) {
        // The bar hugs the area's right edge and is raised above the rows, which are narrowed by
        // its width.
        scrollBar_->setGeometry(area.right() + 1 - kScrollBarWidth, area.top(), kScrollBarWidth,
                                area.height());
        scrollBar_->setRange(0, maxOffset);
        scrollBar_->setPageStep(area.height());
        scrollBar_->setValue(scrollOffset_);
        scrollBar_->raise();
    }
    const int width = area.width() - (scrolling ? kScrollBarWidth : 0);
    // Rows start above the area by the scroll offset; rows outside the visible area still get
    // positions.
    int y = area.top() - scrollOffset_;
    for (UiControl* child : flow) {
        const QMargins p = child->Padding();
        const int height = rowHeight(child);
        y += p.top();
        // Left and right padding narrow the row, while top and bottom padding space it from its
        // neighbours.
        child->SetPos(QRect(area.left() + p.left(), y, width - p.left() - p.right(), height));
        y += height + p.bottom() + separatorHeight_;
    }
}

void UiList::wheelEvent(QWheelEvent* event) {
    // angleDelta counts 120 per notch, so partial deltas below 120 round to 0 and are ignored.
    // Turning the wheel up gives positive steps, which lower the offset; the event is accepted
    // even when the list is not scrolling.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0 && scrollBar_->isVisible()) {
        scrollBar_->setValue(scrollOffset_ - steps * kWheelStep);
    }
    event->accept();
}

// --- Combo -------------------------------------------------------------------------------------

UiCombo::UiCombo(QWidget* parent)
    : UiContainer(parent), UiListOwner(static_cast<UiContainer&>(*this)) {
    // WA_Hover makes Qt repaint on enter and leave, so the hot image follows the mouse.
    setAttribute(Qt::WA_Hover);
    // ClickFocus: the combo takes focus only from clicks or from explicit setFocus calls.
    setFocusPolicy(Qt::ClickFocus);
}

void UiCombo::SetAttribute(const QString& name, const QString& value) {
    // Item attributes are stored without a repaint; the combo uses style_.font only for its popup.
    if (style_.Apply(name, value)) {
        return;
    }
    if (name == QLatin1String("normalimage")) {
        normalImage_ = value;
    } else if (name == QLatin1String("hotimage")) {
        hotImage_ = value;
    } else if (name == QLatin1String("pushedimage")) {
        pushedImage_ = value;
    } else if (name == QLatin1String("disabledimage")) {
        disabledImage_ = value;
    } else if (name == QLatin1String("dropboxsize") || name == QLatin1String("vscrollbar")) {
        // The popup sizes itself.
    } else {
        // The early return skips the shared update below for names the base handles.
        UiContainer::SetAttribute(name, value);
        return;
    }
    update();
}

// The combo's face shows the selected item's text, so any move repaints it; there is nothing to
// scroll.
void UiCombo::SelectionMoved(UiListLabelElement* /*item*/, bool takeFocus) {
    if (takeFocus) {
        setFocus(Qt::OtherFocusReason);
    }
    update();
}

QString UiCombo::Text() const {
    const UiControl* item = ItemAt(GetCurSel());
    return item != nullptr ? item->Text() : QString();
}

// Builds a fresh menu on each opening, with one checkable action per row in row order and the
// current row checked; WA_DeleteOnClose frees it after it closes.
void UiCombo::ShowDropDown() {
    if (Count() == 0 || !isEnabled()) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(Manager() != nullptr ? Manager()->Font(style_.font) : font());
    // The menu is at least as wide as the combo and opens just below it.
    menu->setMinimumWidth(width());
    for (int i = 0; i < Count(); ++i) {
        QAction* action = menu->addAction(items_[i]->Text());
        action->setCheckable(true);
        action->setChecked(i == GetCurSel());
        // The menu is the connection context, so these handlers go away with it. Choosing calls
        // SelectItem(i) with default arguments, so focus stays put and itemselect is sent;
        // choosing the current row again sends nothing.
        QObject::connect(action, &QAction::triggered, menu, [this, i] { SelectItem(i); });
    }
    // dropdown is sent before the menu appears; popup returns at once rather than blocking.
    SendNotify(QLatin1String(notify::kDropDown));
    menu->popup(mapToGlobal(QPoint(0, height())));
}

bool UiCombo::AddAt(UiControl* child, int index) {
    if (!UiContainer::AddAt(child, index)) {
        return false;
    }
    // The same bookkeeping as UiList, plus a repaint because the shown text may have changed.
    RowInserted(index);
    update();
    return true;
}

bool UiCombo::Remove(UiControl* child) {
    const int index = IndexOf(child);
    if (!UiContainer::Remove(child)) {
        return false;
    }
    RowRemoved(index);
    update();
    return true;
}

void UiCombo::RemoveAll() {
    UiContainer::RemoveAll();
    RowsCleared();
    update();
}

bool UiCombo::ChildShownAt(int /*index*/) const {
    return false;  // the items live in the popup, never inside the combo
}

// No layout, because rows are never placed inside the combo.
void UiCombo::LayoutChildren(const QRect& /*area*/) {}

// Images are tried in order: disabled, then hot, then normal. An image that is empty or fails to
// draw falls through to the next one.
void UiCombo::PaintStatusImage(QPainter& painter) {
    const bool hot = underMouse();
    if (!isEnabled() && !disabledImage_.isEmpty() && DrawImage(painter, disabledImage_)) {
        return;
    }
    if (hot && !hotImage_.isEmpty() && DrawImage(painter, hotImage_)) {
        return;
    }
    if (!normalImage_.isEmpty()) {
        DrawImage(painter, normalImage_);
    }
    if (!isEnabled()) {
        // Without an image of its own, a disabled combo is greyed over: it must not look like
        // a list that takes a choice.
        painter.fillRect(rect(), kDisabledComboVeil);
    }
}

void UiCombo::PaintText(QPainter& painter) {
    // Disabled text uses a fixed grey instead of the text colour.
    DrawText(painter, TextRect(), Text(), isEnabled() ? TextColor() : QColor(0xa7, 0xa6, 0xaa));
}

void UiCombo::mousePressEvent(QMouseEvent* event) {
    // Accepted in every case; only an enabled left click takes focus and opens the menu.
    event->accept();
    if (event->button() == Qt::LeftButton && isEnabled()) {
        setFocus(Qt::MouseFocusReason);
        ShowDropDown();
    }
}

}  // namespace orvx
