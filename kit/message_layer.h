// The message layer: numbered messages to the program's own windows, by handle.
//
// Every window controller registers a MessageTarget and gets a WindowHandle. Handles resolve
// through a process-wide registry, so a message to a window that is gone is dropped (SendMessage
// returns 0, PostMessage returns false), never a crash. The kit knows only the system's message
// numbers (base/system_messages.h); the program's own are the application's business.
//
// Threads: a target is owned by the thread that registered it (its "owner thread", which runs a
// Qt event loop). SendMessage from the owner thread calls the handler directly; from any other
// thread it hands the call over to the owner thread and blocks until the handler returned (or the
// window went away). PostMessage queues the call on the owner thread and returns at once.
// Register/Unregister must be called on the owner thread; the others on any thread.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

#include "base/system_messages.h"

namespace orvx {

// Hit-test results of WinDuiBase::HitTest.
inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;
inline constexpr int HTLEFT = 10;
inline constexpr int HTRIGHT = 11;
inline constexpr int HTTOP = 12;
inline constexpr int HTTOPLEFT = 13;
inline constexpr int HTTOPRIGHT = 14;
inline constexpr int HTBOTTOM = 15;
inline constexpr int HTBOTTOMLEFT = 16;
inline constexpr int HTBOTTOMRIGHT = 17;

using WindowHandle = uint64_t;  // 0: no window
inline constexpr WindowHandle kNoWindow = 0;

class MessageTarget {
public:
    // Called on the owner thread. The result is what SendMessage returns.
    virtual intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

protected:
    ~MessageTarget() = default;
};

// Registers `target` (not owned) under a new handle, owned by the calling thread.
WindowHandle RegisterWindow(MessageTarget* target, const QString& className, const QString& title);
// Removes the handle; queued messages for it are dropped, blocked senders return 0.
// Owner thread only. Unknown handles are ignored.
void UnregisterWindow(WindowHandle handle);
void SetWindowTitle(WindowHandle handle, const QString& title);
bool IsWindow(WindowHandle handle);

intptr_t SendMessage(WindowHandle handle, uint32_t message, uintptr_t wParam = 0,
                     intptr_t lParam = 0);
bool PostMessage(WindowHandle handle, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

// How many sends and posts wait in the window's queue for its owner thread to run them; 0 for
// a window that is gone. Any thread. Lets a caller (a test) know a message has been queued.
size_t QueuedMessages(WindowHandle handle);

// The first window of this process whose class name and title both match; kNoWindow if none.
WindowHandle FindWindow(const QString& className, const QString& title);

// Ends the application's event loops with `exitCode` (a posted quit): every running loop,
// modal ones included, returns. Any thread.
void PostQuitMessage(int exitCode);

}  // namespace orvx
