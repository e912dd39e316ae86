/*
 * Holds child controls in items_, which it owns and deletes, and places them each time SetPos
 * gives it a new rectangle: the inset is removed and LayoutChildren, overridden per layout,
 * positions the children. Visibility flows down through ChildShownAt and PropagateVisibility, and
 * the tab layout lets only the current page show. The vertical and horizontal layouts share
 * LayoutAlong, written once through the Axis helper.
 */
#include "kit/container.h"

#include "kit/paint_manager.h"

namespace orvx {

UiContainer::UiContainer(QWidget* parent) : UiControl(parent) {}

void UiContainer::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("inset")) {
        SetInset(ParseMargins(value));
    } else if (name == QLatin1String("childpadding")) {
        SetChildPadding(value.toInt());
    } else {
        UiControl::SetAttribute(name, value);
    }
}

bool UiContainer::Add(UiControl* child) {
    return AddAt(child, Count());
}

bool UiContainer::AddAt(UiControl* child, int index) {
    // Null, this container itself, an index outside 0..Count() and a child already held are all
    // rejected; an index equal to Count() appends.
    if (child == nullptr || child == this || index < 0 || index > Count() ||
        items_.contains(child)) {
        return false;
    }
    child->setParent(this);
    items_.insert(index, child);
    // The child's visibility follows this container's state before it is attached to the manager
    // and its widget is synced.
    child->SetInternVisible(ChildShownAt(index));
    if (Manager() != nullptr) {
        Manager()->AttachTree(child);
    }
    child->SyncWidgetVisibility();
    NeedUpdate();
    return true;
}

bool UiContainer::Remove(UiControl* child) {
    if (!items_.removeOne(child)) {
        return false;
    }
    // Remove deletes the child, so the caller must not use the pointer afterwards.
    delete child;
    NeedUpdate();
    return true;
}

void UiContainer::RemoveAll() {
    // items_ is emptied before any child is deleted, so nothing run during the deletion finds a
    // dying child in the list.
    const QList<UiControl*> old = items_;
    items_.clear();
    qDeleteAll(old);
    NeedUpdate();
}

UiControl* UiContainer::ItemAt(int index) const {
    return index >= 0 && index < Count() ? items_[index] : nullptr;
}

int UiContainer::IndexOf(const UiControl* child) const {
    return static_cast<int>(items_.indexOf(const_cast<UiControl*>(child)));
}

void UiContainer::SetInset(const QMargins& inset) {
    if (inset == inset_) {
        return;
    }
    inset_ = inset;
    NeedUpdate();
}

void UiContainer::SetChildPadding(int padding) {
    // A negative padding counts as 0.
    childPadding_ = std::max(0, padding);
    NeedUpdate();
}

void UiContainer::SetPos(const QRect& rect) {
    UiControl::SetPos(rect);
    // Children are placed in this container's own coordinates: a 200 by 100 rectangle with an
    // inset of 10,5,10,5 gives an area at (10,5) of 180 by 90.
    LayoutChildren(QRect(QPoint(0, 0), rect.size()).marginsRemoved(inset_));
}

bool UiContainer::ChildShownAt(int /*index*/) const {
    return IsVisible() && IsInternVisible();
}

void UiContainer::PropagateVisibility() {
    for (int i = 0; i < Count(); ++i) {
        items_[i]->SetInternVisible(ChildShownAt(i));
    }
}

void UiContainer::LayoutChildren(const QRect& area) {
    // A plain container stacks every child on the whole inner area.
    for (UiControl* child : items_) {
        // Hidden children are skipped and keep their last place.
        if (child->IsVisible()) {
            PlaceOnArea(child, area);
        }
    }
}

QList<UiControl*> UiContainer::FlowChildren() {
    QList<UiControl*> flow;
    for (UiControl* child : items_) {
        if (!child->IsVisible()) {
            continue;
        }
        if (child->IsFloat()) {
            PlaceFloat(child);
        } else {
            flow.append(child);
        }
    }
    return flow;
}

void UiContainer::PlaceOnArea(UiControl* child, const QRect& area) {
    if (child->IsFloat()) {
        PlaceFloat(child);
    } else {
        child->SetPos(area.marginsRemoved(child->Padding()));
    }
}

void UiContainer::PlaceFloat(UiControl* child) {
    // A float child gets the size it estimates against this container, with negative sizes set to
    // 0, at its fixed position.
    const QSize size = child->EstimateSize(this->size());
    child->SetPos(
        QRect(child->FixedXY(), QSize(std::max(0, size.width()), std::max(0, size.height()))));
}

namespace {

// The two directions of a linear layout in one vocabulary: the main axis is the one along which
// the children are stacked, the cross axis the other one.
struct Axis {
    bool vertical;

    int Main(const QSize& size) const { return vertical ? size.height() : size.width(); }
    int Cross(const QSize& size) const { return vertical ? size.width() : size.height(); }
    int MainStart(const QRect& rect) const { return vertical ? rect.top() : rect.left(); }
    int CrossStart(const QRect& rect) const { return vertical ? rect.left() : rect.top(); }
    // The margins before and after a child along each axis.
    int MainLead(const QMargins& m) const { return vertical ? m.top() : m.left(); }
    int MainTrail(const QMargins& m) const { return vertical ? m.bottom() : m.right(); }
    int CrossLead(const QMargins& m) const { return vertical ? m.left() : m.top(); }
    int CrossTrail(const QMargins& m) const { return vertical ? m.right() : m.bottom(); }
    int ClampMain(const UiControl& c, int v) const {
        return vertical ? c.ClampHeight(v) : c.ClampWidth(v);
    }
    int ClampCross(const UiControl& c, int v) const {
        return vertical ? c.ClampWidth(v) : c.ClampHeight(v);
    }
    QRect Rect(int main, int cross, int mainSize, int crossSize) const {
        return vertical ? QRect(cross, main, crossSize, mainSize)
                        : QRect(main, cross, mainSize, crossSize);
    }
};

struct AxisItem {
    UiControl* control;
    int fixedMain;  // 0: flexible
};

// Stacks `flow` along `axis` inside `area`: a child with a size of its own along the main axis
// keeps it (clamped to its limits), the flexible ones share what is left equally and the last of
// them takes the rounding remainder. Across, a child keeps its own size or spans the area minus
// its padding.
void LayoutAlong(const Axis& axis, const QList<UiControl*>& flow, const QRect& area,
                 int childPadding) {
    std::vector<AxisItem> items;
    int used = 0;
    int flexible = 0;
    for (UiControl* child : flow) {
        const int wanted = axis.Main(child->EstimateSize(area.size()));
        const QMargins p = child->Padding();
        // A child with no size of its own along the main axis (0 or less) is flexible.
        const int fixed = wanted > 0 ? axis.ClampMain(*child, wanted) : 0;
        items.push_back({child, fixed});
        used += fixed + axis.MainLead(p) + axis.MainTrail(p);
        flexible += fixed == 0 ? 1 : 0;
    }
    // The gaps go only between children: three children add two paddings.
    used += childPadding * std::max(0, static_cast<int>(items.size()) - 1);
    // When the fixed sizes overflow the area, the flexible children share nothing and get only
    // what their clamp limits give them.
    const int remaining = std::max(0, axis.Main(area.size()) - used);
    int flexibleLeft = flexible;
    int spaceLeft = remaining;
    int main = axis.MainStart(area);
    for (const AxisItem& item : items) {
        const QMargins p = item.control->Padding();
        int length = item.fixedMain;
        if (length == 0) {
            // Example: with 100 pixels left and three flexible children, the first two get 33 each
            // and the last takes the remaining 34, also after any clamping changed the earlier
            // ones.
            length = flexibleLeft == 1 ? spaceLeft : remaining / flexible;
            length = axis.ClampMain(*item.control, length);
            spaceLeft -= length;
            --flexibleLeft;
        }
        const int wanted = axis.Cross(item.control->EstimateSize(area.size()));
        int thickness =
            wanted > 0 ? wanted : axis.Cross(area.size()) - axis.CrossLead(p) - axis.CrossTrail(p);
        thickness = axis.ClampCross(*item.control, std::max(0, thickness));
        main += axis.MainLead(p);
        item.control->SetPos(axis.Rect(main, axis.CrossStart(area) + axis.CrossLead(p),
                                       std::max(0, length), thickness));
        // The next child starts after this one's trailing margin and the gap.
        main += length + axis.MainTrail(p) + childPadding;
    }
}

}  // namespace

void UiVerticalLayout::LayoutChildren(const QRect& area) {
    LayoutAlong(Axis{true}, FlowChildren(), area, ChildPadding());
}

void UiHorizontalLayout::LayoutChildren(const QRect& area) {
    LayoutAlong(Axis{false}, FlowChildren(), area, ChildPadding());
}

void UiTabLayout::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("selectedid")) {
        // A negative value counts as 0; it is not checked against Count(), and an index past the
        // end shows no page.
        currentIndex_ = std::max(0, value.toInt());
        PropagateVisibility();
        NeedUpdate();
    } else {
        UiContainer::SetAttribute(name, value);
    }
}

bool UiTabLayout::SelectItem(int index) {
    if (index < 0 || index >= Count()) {
        return false;
    }
    // Selecting the current page again succeeds without another layout.
    if (index == currentIndex_) {
        return true;
    }
    currentIndex_ = index;
    PropagateVisibility();
    NeedUpdate();
    return true;
}

bool UiTabLayout::ChildShownAt(int index) const {
    return IsVisible() && IsInternVisible() && index == currentIndex_;
}

void UiTabLayout::PropagateVisibility() {
    // The same rule as ChildShownAt, applied to every page at once.
    const bool shown = IsVisible() && IsInternVisible();
    for (int i = 0; i < Count(); ++i) {
        items_[i]->SetInternVisible(shown && i == currentIndex_);
    }
}

void UiTabLayout::LayoutChildren(const QRect& area) {
    // Hidden pages keep their last place until shown.
    UiControl* page = ItemAt(currentIndex_);
    if (page != nullptr && page->IsVisible()) {
        PlaceOnArea(page, area);
    }
}

}  // namespace orvx
