// The system's own window message and command numbers, which every window understands
// (values as on the first platform, so messages from other processes keep their meaning).
// The program's messages start at WM_USER and WM_APP (base/window_messages.h).
#pragma once

#include <cstdint>

namespace orvx {

inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t WM_USER = 0x0400;
inline constexpr uint32_t WM_APP = 0x8000;

inline constexpr uintptr_t SC_MINIMIZE = 0xF020;
inline constexpr uintptr_t SC_MAXIMIZE = 0xF030;
inline constexpr uintptr_t SC_RESTORE = 0xF120;

}  // namespace orvx
