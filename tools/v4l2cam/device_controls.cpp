// Controls as uvcvideo exposes them: the usual image controls, two automatic controls that make
// their manual partners inactive (a set of one is refused with EACCES while its partner is
// automatic), menus with holes, and one control the camera lists but refuses to set (the
// camera stalls the request and the driver returns EIO).
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/v4l2cam/emulated_device.h"

namespace orvx::v4l2cam {
namespace {

// A query id carrying either flag asks for the first control after the id in its low bits instead
// of that id.
constexpr uint32_t kNextFlags = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;

// Integer and any kind not listed report as an integer control.
uint32_t TypeOf(const Control& control) {
    switch (control.kind) {
        case ControlKind::Boolean:
            return V4L2_CTRL_TYPE_BOOLEAN;
        case ControlKind::Menu:
            return V4L2_CTRL_TYPE_MENU;
        default:
            return V4L2_CTRL_TYPE_INTEGER;
    }
}

}  // namespace

// Linear search; the pointer refers into model_.controls, and an unknown id gives null.
const Control* EmulatedDevice::FindControl(uint32_t id) const {
    for (const Control& control : model_.controls) {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

// Relies on the ascending id order: the first larger id is the next control. Passing 0 with the
// NEXT flag gives the first control; past the last gives null, which QueryControl turns into
// EINVAL and so ends enumeration.
const Control* EmulatedDevice::NextControl(uint32_t id) const {
    for (const Control& control : model_.controls) {  // in id order
        if (control.id > id)
            return &control;
    }
    return nullptr;
}

// Inactive only when the control has a master, that master has a stored value, and the value
// differs from the manual one: white balance temperature (manual value 0) is inactive while
// automatic white balance holds 1, and exposure time is inactive while auto exposure holds 3.
bool EmulatedDevice::Inactive(const Control& control) const {
    if (control.masterId == 0)
        return false;
    const auto master = controlValues_.find(control.masterId);
    return master != controlValues_.end() && master->second != control.masterManualValue;
}

// Strips the NEXT flags before searching, so a client enumerates by passing back the returned id
// with the flag set. The structure is zeroed first so reserved fields and the name's tail read as
// zero, and strncpy leaves the last byte as the terminator.
int EmulatedDevice::QueryControl(v4l2_queryctrl* query) const {
    const Control* control = (query->id & kNextFlags) != 0 ? NextControl(query->id & ~kNextFlags)
                                                           : FindControl(query->id);
    if (control == nullptr)
        return EINVAL;
    std::memset(query, 0, sizeof *query);
    query->id = control->id;
    query->type = TypeOf(*control);
    std::strncpy(reinterpret_cast<char*>(query->name), control->name.c_str(),
                 sizeof query->name - 1);
    query->minimum = control->minimum;
    query->maximum = control->maximum;
    query->step = control->step;
    query->default_value = control->defaultValue;
    query->flags = Inactive(*control) ? V4L2_CTRL_FLAG_INACTIVE : 0;
    return 0;
}

// Answers through QueryControl, so the NEXT flags and the inactive flag behave the same; each
// control reports as one 4-byte element.
int EmulatedDevice::QueryExtControl(v4l2_query_ext_ctrl* query) const {
    v4l2_queryctrl plain{};
    plain.id = query->id;
    if (const int error = QueryControl(&plain); error != 0)
        return error;
    std::memset(query, 0, sizeof *query);
    query->id = plain.id;
    query->type = plain.type;
    std::memcpy(query->name, plain.name, sizeof query->name);
    query->minimum = plain.minimum;
    query->maximum = plain.maximum;
    query->step = static_cast<uint64_t>(plain.step);
    query->default_value = plain.default_value;
    query->flags = plain.flags;
    query->elem_size = 4;
    query->elems = 1;
    return 0;
}

// Rejects indexes outside minimum..maximum and the holes: for auto exposure, indexes 1 and 3
// answer while 0 and 2 give EINVAL, which is how a client learns which modes exist.
int EmulatedDevice::QueryMenu(v4l2_querymenu* menu) const {
    const Control* control = FindControl(menu->id);
    if (control == nullptr || control->kind != ControlKind::Menu)
        return EINVAL;
    const uint32_t index = menu->index;
    if (index < uint32_t(control->minimum) || index > uint32_t(control->maximum) ||
        index >= control->menu.size() || control->menu[index].empty()) {
        return EINVAL;
    }
    std::memset(menu->name, 0, sizeof menu->name);
    std::strncpy(reinterpret_cast<char*>(menu->name), control->menu[index].c_str(),
                 sizeof menu->name - 1);
    return 0;
}

// Reads stored values only; a known control with no stored value gives EINVAL like an unknown id.
int EmulatedDevice::GetControl(v4l2_control* control) const {
    const auto value = controlValues_.find(control->id);
    if (value == controlValues_.end())
        return EINVAL;
    control->value = value->second;
    return 0;
}

// Menu values out of range give ERANGE and holes EINVAL; booleans become 0 or 1; integers are
// clamped and rounded, never rejected. The adjusted value is written back through value.
int EmulatedDevice::CheckValue(const Control& control, int32_t* value) const {
    switch (control.kind) {
        case ControlKind::Menu:
            if (*value < control.minimum || *value > control.maximum)
                return ERANGE;
            if (size_t(*value) >= control.menu.size() || control.menu[size_t(*value)].empty())
                return EINVAL;
            return 0;
        case ControlKind::Boolean:
            *value = *value != 0 ? 1 : 0;
            return 0;
        default: {
            // uvcvideo clamps to the range and rounds to the step.
            int64_t v = std::clamp<int64_t>(*value, control.minimum, control.maximum);
            // A step below 1 counts as 1, so the division below is never by zero.
            const int64_t step = std::max(1, control.step);
            // Rounds to the nearest step from minimum, half up: minimum 0, step 4 turns 6 into 8
            // and 5 into 4. Rounding up can pass maximum, which the min below brings back; 64-bit
            // math keeps the differences from overflowing.
            v = control.minimum + (v - control.minimum + step / 2) / step * step;
            *value = static_cast<int32_t>(std::min<int64_t>(v, control.maximum));
            return 0;
        }
    }
}

// Decides whether setting control would be refused because its master is automatic, taking the
// master's value from the request when the request also sets it, and the stored value otherwise.
bool EmulatedDevice::RuledInRequest(const Control& control,
                                    const v4l2_ext_controls& request) const {
    if (control.masterId == 0)
        return false;
    // The master's last value in the same request counts, as uvcvideo reads it.
    for (uint32_t i = request.count; i-- > 0;) {
        // Walking backward finds the master's last entry: a request setting auto exposure to 3,
        // then to 1, together with exposure time leaves exposure time settable.
        if (request.controls[i].id == control.masterId)
            return request.controls[i].value != control.masterManualValue;
    }
    return Inactive(control);
}

// The order decides the error: a bad menu value is reported before EACCES, and EACCES before EIO.
// The clamped value is written back to the caller.
int EmulatedDevice::SetControl(DeviceHandle* handle, v4l2_control* control) {
    const Control* known = FindControl(control->id);
    if (known == nullptr)
        return EINVAL;
    int32_t value = control->value;
    if (const int error = CheckValue(*known, &value); error != 0)
        return error;
    if (Inactive(*known))
        return EACCES;  // uvcvideo: its automatic partner rules it
    if (known->refusesSet)
        return EIO;
    ChangeControl(handle, *known, value);
    control->value = value;
    return 0;
}

// Serves G_EXT, TRY_EXT and S_EXT in two passes: the first checks every entry and stops at the
// first error with nothing changed, the second reads or sets.
int EmulatedDevice::ExtControls(DeviceHandle* handle, unsigned long request,
                                v4l2_ext_controls* controls) {
    // An empty request succeeds before the array pointer is looked at.
    if (controls->count == 0)
        return 0;
    if (controls->controls == nullptr)
        return EFAULT;
    const bool getDefaults = controls->which == V4L2_CTRL_WHICH_DEF_VAL;
    // Defaults can be read but not tried or set.
    if (getDefaults && request != VIDIOC_G_EXT_CTRLS)
        return EINVAL;
    // Every control is checked before any is set; a failure names the control in error_idx
    // (for a set: count, meaning none was changed).
    for (uint32_t i = 0; i < controls->count; ++i) {
        v4l2_ext_control& c = controls->controls[i];
        const Control* known = FindControl(c.id);
        int error = known == nullptr ? EINVAL : 0;
        // A get needs no value check; try and set clamp values in place, so a try returns the
        // values a set would store.
        if (error == 0 && request != VIDIOC_G_EXT_CTRLS) {
            int32_t value = c.value;  // the structure is packed: no pointer into it
            error = CheckValue(*known, &value);
            c.value = value;
        }
        if (error == 0 && request == VIDIOC_S_EXT_CTRLS && RuledInRequest(*known, *controls))
            error = EACCES;  // uvcvideo: its automatic partner rules it
        if (error != 0) {
            // For a set, error_idx equal to count tells the client no control was changed; a get
            // or try names the failing entry.
            controls->error_idx = request == VIDIOC_S_EXT_CTRLS ? controls->count : i;
            return error;
        }
    }
    for (uint32_t i = 0; i < controls->count; ++i) {
        v4l2_ext_control& c = controls->controls[i];
        const Control* known = FindControl(c.id);
        if (request == VIDIOC_G_EXT_CTRLS) {
            // operator[] stores and returns zero for a known control that had no value yet.
            c.value = getDefaults ? known->defaultValue : controlValues_[c.id];
        } else if (request == VIDIOC_S_EXT_CTRLS) {
            // Refusal shows only in this second pass, so entries before i are already changed when
            // EIO comes back; error_idx names the refusing entry.
            if (known->refusesSet) {
                controls->error_idx = i;
                return EIO;
            }
            ChangeControl(handle, *known, c.value);
        }
    }
    return 0;
}

// Subscribing the same control twice lists its id twice in the handle, while the handle itself is
// kept in subscribers_ once.
int EmulatedDevice::Subscribe(DeviceHandle* handle, const v4l2_event_subscription* subscription) {
    // uvcvideo sends control events only; a source change subscription is refused.
    if (subscription->type != V4L2_EVENT_CTRL || FindControl(subscription->id) == nullptr)
        return EINVAL;
    handle->subscribedControls.push_back(subscription->id);
    // Without ALLOW_FEEDBACK a handle is not told of value changes it makes itself; see
    // ChangeControl.
    if ((subscription->flags & V4L2_EVENT_SUB_FL_ALLOW_FEEDBACK) != 0)
        handle->feedbackControls.push_back(subscription->id);
    if (std::find(subscribers_.begin(), subscribers_.end(), handle) == subscribers_.end())
        subscribers_.push_back(handle);
    return 0;
}

// Each event carries the control's value and inactive flag at the moment it is queued, and the
// handle's own sequence number, so sequence gaps show dropped events.
void EmulatedDevice::QueueEvent(DeviceHandle* handle, const Control& control, uint32_t changes) {
    if (handle->events.size() >= 64)
        handle->events.pop_front();  // the core keeps a bounded queue and drops the oldest
    v4l2_event event{};
    event.type = V4L2_EVENT_CTRL;
    event.id = control.id;
    event.u.ctrl.changes = changes;
    event.u.ctrl.type = TypeOf(control);
    event.u.ctrl.value = controlValues_[control.id];
    event.u.ctrl.flags = Inactive(control) ? V4L2_CTRL_FLAG_INACTIVE : 0;
    event.u.ctrl.minimum = control.minimum;
    event.u.ctrl.maximum = control.maximum;
    event.u.ctrl.step = control.step;
    event.u.ctrl.default_value = control.defaultValue;
    event.sequence = handle->eventSequence++;
    event.timestamp =
        timespec{time_t(MonotonicNs() / 1000000000u), long(MonotonicNs() % 1000000000u)};
    handle->events.push_back(event);
}

// Notes which dependent controls were inactive before the change, stores the value, then tells
// each subscriber: a value event if the value changed and the handle subscribed (for its own
// change only with feedback), and a flags event for each dependent whose inactive state flipped.
// Setting auto exposure from 3 to 1 sends exposure time's subscribers a flags event, the setter
// included.
void EmulatedDevice::ChangeControl(DeviceHandle* setter, const Control& control, int32_t value) {
    // The flags of the controls this one rules, before and after.
    std::vector<std::pair<const Control*, bool>> ruled;
    for (const Control& other : model_.controls) {
        if (other.masterId == control.id)
            ruled.emplace_back(&other, Inactive(other));
    }
    // operator[] creates a zero entry for a control with no value, so storing 0 there counts as no
    // change.
    const bool changed = controlValues_[control.id] != value;
    controlValues_[control.id] = value;
    const auto subscribed = [](const std::vector<uint32_t>& ids, uint32_t id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    for (DeviceHandle* handle : subscribers_) {
        if (changed && subscribed(handle->subscribedControls, control.id) &&
            (handle != setter || subscribed(handle->feedbackControls, control.id))) {
            QueueEvent(handle, control, V4L2_EVENT_CTRL_CH_VALUE);
        }
        for (const auto& [other, wasInactive] : ruled) {
            if (Inactive(*other) != wasInactive &&
                subscribed(handle->subscribedControls, other->id))
                QueueEvent(handle, *other, V4L2_EVENT_CTRL_CH_FLAGS);
        }
    }
}

// pending tells the client how many events remain after this one; an empty queue gives ENOENT.
int EmulatedDevice::DequeueEvent(DeviceHandle* handle, v4l2_event* event) {
    if (handle->events.empty())
        return ENOENT;
    *event = handle->events.front();
    handle->events.pop_front();
    event->pending = uint32_t(handle->events.size());
    return 0;
}

}  // namespace orvx::v4l2cam
