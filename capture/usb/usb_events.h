// The USB engine's notifications to its owner. The engine never knows the owner's window
// messages: the viewer maps each event to its own message, the command-line tool and the
// tests react to them directly.
#pragma once

#include <functional>

namespace orvx {

enum class UsbEvent {
    // The graph has events waiting: call UsbCapture::HandleGraphEvents on the owner thread.
    GraphEvent,
    // The running camera is gone (once per loss; sent by HandleGraphEvents).
    DeviceLost,
    // A video source appeared (not sent for the sources present when the watch started).
    DeviceArrival,
};

// Called on GStreamer's threads as well as on the owner thread: it must only queue or post
// the event, never block on the owner thread, never throw.
using UsbEventTarget = std::function<void(UsbEvent event)>;

}  // namespace orvx
