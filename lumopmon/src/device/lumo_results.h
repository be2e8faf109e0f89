// The result numbers of the port monitor: what the device client's operations
// (LumoDevice) answer and what the job handler decides on. One name per number;
// the monitor's code uses these names and no bare numbers. The log texts name
// some of them the same way ("(NO_COMM)", "(TIMEOUT)", "(ALREADY_LOCKED)").
//
// The monitor also reads a few numbers that others give it: the communication
// server's time-out result and the return codes a printer puts in a negative
// acknowledgement. They are named here under their own prefixes.
#pragma once
#include "platform/wintypes.h"

// The device client and the job handler.
inline constexpr int LUMO_RC_OK = 0;
inline constexpr int LUMO_RC_REPEAT = 500;           // labelling machine: no answer after the logos were stored; call again
inline constexpr int LUMO_RC_WARNING = 1000;         // a warning the job handler asks about
inline constexpr int LUMO_RC_ALREADY_LOCKED = 1010;  // the printer is locked by another client
inline constexpr int LUMO_RC_OUTSIDE_LABEL = 1020;   // an image block lies (partly) outside the label
inline constexpr int LUMO_RC_MEMORY_SMALL = 1021;    // the printer's memory is too small for the page
inline constexpr int LUMO_RC_FAILURE = 2000;         // general failure (no telegram, negative acknowledgement, ...)
inline constexpr int LUMO_RC_NOT_INITIALISED = 2010; // the device object is not initialised
inline constexpr int LUMO_RC_NO_HANDLE = 2020;       // no lock handle, or a reply with an unexpected code
inline constexpr int LUMO_RC_NO_SERVER = 2030;       // the communication server's object could not be created
inline constexpr int LUMO_RC_NO_DEVICE = 2040;       // the device could not be opened at the server
inline constexpr int LUMO_RC_NO_PRINT = 2050;        // the printer cannot print, or the job was deleted
inline constexpr int LUMO_RC_NO_COMM = 2060;         // no communication: sending or receiving failed
inline constexpr int LUMO_RC_TIMEOUT = 3000;         // no response within the time-out; the request was aborted

// The communication servers' 16-bit results as the device client sees them.
inline constexpr WORD LUMO_SERVER_TIMEOUT = 104;     // the server's receive time-out
inline constexpr WORD LUMO_SERVER_CALL_FAILED = 157; // the call to the server failed (the monitor's own answer)

// A printer's return codes in a negative acknowledgement.
inline constexpr WORD LUMO_DEVICE_CANT_PRINT = 157;  // "Can't print!"
inline constexpr WORD LUMO_DEVICE_NO_HANDLE = 161;   // "No handle!"
inline constexpr WORD LUMO_DEVICE_NO_COMM = 318;     // "No communication!"
