// Starting a thread under a name of its own, so that top, gdb and crash reports tell the
// program's threads apart. Every thread the program starts goes through StartNamedThread.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace orvx {

// The longest name the system keeps for a thread, in bytes; a longer name is cut to it.
inline constexpr size_t kMaxThreadNameBytes = 15;

// Starts a thread that names itself `name` (cut to kMaxThreadNameBytes) and then runs `body`.
// An exception escaping `body` ends the thread, with one line on standard error naming the thread
// and the exception; nothing crosses the thread's entry.
// Throws std::system_error, as std::thread does, when the system cannot create the thread. The
// caller owns the returned thread and joins or detaches it. Any thread may call.
std::thread StartNamedThread(std::string name, std::function<void()> body);

}  // namespace orvx
