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
    if (child == nullptr || child == this || index < 0 || index > Count() ||
        items_.contains(child)) {
        return false;
    }
    child->setParent(this);
    items_.insert(index, child);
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
    delete child;
    NeedUpdate();
    return true;
}

void UiContainer::RemoveAll() {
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
    childPadding_ = std::max(0, padding);
    NeedUpdate();
}

void UiContainer::SetPos(const QRect& rect) {
    UiControl::SetPos(rect);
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
        if (!child->IsVisible()) {
            continue;
        }
        if (child->IsFloat()) {
            PlaceFloat(child);
            continue;
        }
        child->SetPos(area.marginsRemoved(child->Padding()));
    }
}

void UiContainer::PlaceFloat(UiControl* child) {
    const QSize size = child->EstimateSize(this->size());
    child->SetPos(
        QRect(child->FixedXY(), QSize(std::max(0, size.width()), std::max(0, size.height()))));
}

namespace {

// One axis of the linear layouts: the main axis is where children are stacked.
struct AxisItem {
    UiControl* control;
    int fixedMain;  // 0: flexible
    int marginsMain;
};

}  // namespace

void UiVerticalLayout::LayoutChildren(const QRect& area) {
    std::vector<AxisItem> flow;
    int used = 0;
    int flexible = 0;
    for (UiControl* child : items_) {
        if (!child->IsVisible()) {
            continue;
        }
        if (child->IsFloat()) {
            PlaceFloat(child);
            continue;
        }
        const QSize wanted = child->EstimateSize(area.size());
        const QMargins p = child->Padding();
        const int fixed = wanted.height() > 0 ? child->ClampHeight(wanted.height()) : 0;
        flow.push_back({child, fixed, p.top() + p.bottom()});
        used += fixed + p.top() + p.bottom();
        flexible += fixed == 0 ? 1 : 0;
    }
    used += ChildPadding() * std::max(0, static_cast<int>(flow.size()) - 1);
    const int remaining = std::max(0, area.height() - used);
    int flexibleLeft = flexible;
    int spaceLeft = remaining;
    int y = area.top();
    for (const AxisItem& item : flow) {
        const QMargins p = item.control->Padding();
        int height = item.fixedMain;
        if (height == 0) {
            // The last flexible child takes the rounding remainder.
            height = flexibleLeft == 1 ? spaceLeft : remaining / flexible;
            height = item.control->ClampHeight(height);
            spaceLeft -= height;
            --flexibleLeft;
        }
        const QSize wanted = item.control->EstimateSize(area.size());
        int width = wanted.width() > 0 ? wanted.width() : area.width() - p.left() - p.right();
        width = item.control->ClampWidth(std::max(0, width));
        y += p.top();
        item.control->SetPos(QRect(area.left() + p.left(), y, width, std::max(0, height)));
        y += height + p.bottom() + ChildPadding();
    }
}

void UiHorizontalLayout::LayoutChildren(const QRect& area) {
    std::vector<AxisItem> flow;
    int used = 0;
    int flexible = 0;
    for (UiControl* child : items_) {
        if (!child->IsVisible()) {
            continue;
        }
        if (child->IsFloat()) {
            PlaceFloat(child);
            continue;
        }
        const QSize wanted = child->EstimateSize(area.size());
        const QMargins p = child->Padding();
        const int fixed = wanted.width() > 0 ? child->ClampWidth(wanted.width()) : 0;
        flow.push_back({child, fixed, p.left() + p.right()});
        used += fixed + p.left() + p.right();
        flexible += fixed == 0 ? 1 : 0;
    }
    used += ChildPadding() * std::max(0, static_cast<int>(flow.size()) - 1);
    const int remaining = std::max(0, area.width() - used);
    int flexibleLeft = flexible;
    int spaceLeft = remaining;
    int x = area.left();
    for (const AxisItem& item : flow) {
        const QMargins p = item.control->Padding();
        int width = item.fixedMain;
        if (width == 0) {
            width = flexibleLeft == 1 ? spaceLeft : remaining / flexible;
            width = item.control->ClampWidth(width);
            spaceLeft -= width;
            --flexibleLeft;
        }
        const QSize wanted = item.control->EstimateSize(area.size());
        int height = wanted.height() > 0 ? wanted.height() : area.height() - p.top() - p.bottom();
        height = item.control->ClampHeight(std::max(0, height));
        x += p.left();
        item.control->SetPos(QRect(x, area.top() + p.top(), std::max(0, width), height));
        x += width + p.right() + ChildPadding();
    }
}

void UiTabLayout::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("selectedid")) {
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
    const bool shown = IsVisible() && IsInternVisible();
    for (int i = 0; i < Count(); ++i) {
        items_[i]->SetInternVisible(shown && i == currentIndex_);
    }
}

void UiTabLayout::LayoutChildren(const QRect& area) {
    for (int i = 0; i < Count(); ++i) {
        UiControl* child = items_[i];
        if (i != currentIndex_ || !child->IsVisible()) {
            continue;  // hidden pages keep their last place until shown
        }
        if (child->IsFloat()) {
            PlaceFloat(child);
            continue;
        }
        child->SetPos(area.marginsRemoved(child->Padding()));
    }
}

}  // namespace orvx
