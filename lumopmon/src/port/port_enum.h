// EnumPorts' records: PORT_INFO_1 or PORT_INFO_2 for every device that is a port,
// the records at the start of the caller's buffer, their strings packed
// downwards from its end.
#pragma once
#include "platform/wintypes.h"

// Bytes the records of `level` (1 or 2) and their strings take.
DWORD getPortArraySize(DWORD level);
// Writes the ports into `buffer` (at least getPortArraySize bytes); the count.
DWORD fillPortArray(BYTE* buffer, DWORD level, DWORD cbBuf);
