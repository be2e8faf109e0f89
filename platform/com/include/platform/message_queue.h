// Thread message queues for the message loop of a server: a thread reads its
// queue with GetMessage; any thread may post to it with PostThreadMessage, e.g.
// WM_QUIT to end the loop. A thread's queue exists from its first GetMessage or
// PeekMessage, or from the first message posted to its id (so a quit posted
// before the loop starts is not lost).
#pragma once
#include <cstdint>

#include "platform/wintypes.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;
inline constexpr UINT PM_NOREMOVE = 0x0;
inline constexpr UINT PM_REMOVE = 0x1;

struct MSG {
  void* hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

namespace platform {

// The calling thread's id as posted messages address it.
DWORD GetCurrentThreadId();
// Waits for the next message of the calling thread's queue. Answers 0 for WM_QUIT
// (msg->wParam holds the exit code), non-zero for any other message.
BOOL GetMessage(MSG* msg, void* hwnd = nullptr, UINT filter_min = 0, UINT filter_max = 0);
// Takes (PM_REMOVE) or looks at the next message without waiting; FALSE when none.
BOOL PeekMessage(MSG* msg, void* hwnd, UINT filter_min, UINT filter_max, UINT remove);
// Posts to the queue of thread `thread_id`. FALSE with ERROR_INVALID_PARAMETER for id 0.
BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
// Posts WM_QUIT to the calling thread.
void PostQuitMessage(int exit_code);
// Window messages have no windows here: both do nothing.
inline BOOL TranslateMessage(const MSG*) { return FALSE; }
inline LPARAM DispatchMessage(const MSG*) { return 0; }

}  // namespace platform
