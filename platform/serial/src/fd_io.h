// The read and write loops shared by a serial port and the device side of a
// pseudo-terminal: non-blocking descriptor I/O with waits that a caller-given
// function performs (so each owner decides what can wake or stop the wait).
#pragma once
#include <functional>

#include "platform/wake_signal.h"
#include "platform/wintypes.h"

namespace platform::detail {

// Waits for `events` on the descriptor up to `ms` (INFINITE: no limit).
using IoWait = std::function<FdWait(short events, DWORD ms)>;
// Called after each wake that brought the descriptor ready; a non-zero Win32
// number ends the operation with that error.
using IoCheck = std::function<DWORD()>;

// Reads into `buffer` until `size` bytes came, `total_ms` passed (INFINITE: no
// limit), `interval_ms` passed after the last byte (0: no such limit), or, with
// `return_on_first`, as soon as any bytes came. ERROR_SUCCESS also when a time
// limit ended the read; ERROR_OPERATION_ABORTED when the wait was woken;
// ERROR_BROKEN_PIPE when the device went away; else the error of the read.
DWORD read_loop(int fd, BYTE* buffer, DWORD size, DWORD* got, DWORD total_ms, DWORD interval_ms,
                bool return_on_first, const IoWait& wait, const IoCheck& check);
// Writes all bytes unless `total_ms` passes first (ERROR_SUCCESS with fewer in
// `*done`). Errors as read_loop.
DWORD write_loop(int fd, const BYTE* buffer, DWORD size, DWORD* done, DWORD total_ms, const IoWait& wait,
                 const IoCheck& check);

}  // namespace platform::detail
