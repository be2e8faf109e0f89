// The result numbers of the communication server: what its clients receive in
// the last parameter of every ITavoDriverCommunication operation (16-bit values
// widened to 32 bits; 0 is success), and every number the server's devices,
// channels and links answer one another. One name per number; the server's code
// uses these names and no bare numbers.
//
// Where one number stands for different failures in different link kinds, the
// number is kept as the clients know it and its comment says what each kind
// reports with it. The telegram library's own results that the server passes on
// (106, 156, 202, 2500) have the same values here (checked where the server is
// built).
#pragma once
#include "platform/wintypes.h"

// The server and its devices and channels.
inline constexpr WORD TAVO_RC_OK = 0;
inline constexpr WORD TAVO_RC_NOT_PENDING = 1;            // abort: nothing pending for the caller; channel read: no response
inline constexpr WORD TAVO_RC_MASTER_OPEN = 100;          // a bridge's master open answering it counts as opened
inline constexpr WORD TAVO_RC_INVALID_DEVICE = 102;       // no name, or the section is not fit to open
inline constexpr WORD TAVO_RC_TIMEOUT = 104;              // no response within the receive time-out
inline constexpr WORD TAVO_RC_TRANSFER = 105;             // the link could not send the telegram
inline constexpr WORD TAVO_RC_NO_TEL_MEMORY = 106;        // no telegram while converting a telegram string
inline constexpr WORD TAVO_RC_NO_PB_UNIT = 108;           // all 127 Profibus units are in use
inline constexpr WORD TAVO_RC_CHANNEL_BUSY = 115;         // the channel is held by another request
inline constexpr WORD TAVO_RC_LINK_IN_USE = 130;          // another open device uses the same link resource
inline constexpr WORD TAVO_RC_WAITING_ALIVE = 140;        // opened, the link is not connected yet (internal)
inline constexpr WORD TAVO_RC_BAD_RECEIVE_HANDLE = 152;   // receive handle (channel) not in 0 to 4
inline constexpr WORD TAVO_RC_BAD_HANDLE = 155;           // device or receive handle not open
inline constexpr WORD TAVO_RC_BAD_TEL_STRING = 156;       // telegram or telegram string missing, malformed or empty
inline constexpr WORD TAVO_RC_BAD_INFO = 158;             // GetDeviceInformation: handle or level unknown
inline constexpr WORD TAVO_RC_NO_TELEGRAM = 202;          // no telegram free in the pool
inline constexpr WORD TAVO_RC_THREAD_START = 203;         // a device or link thread did not start
inline constexpr WORD TAVO_RC_UNKNOWN_REPLY = 650;        // the software-version request got another command
inline constexpr WORD TAVO_RC_TEL_FULL = 2500;            // telegram full while adding an operand

// Link starts, shared by the kinds.
inline constexpr WORD TAVO_RC_NO_MODEM = 114;             // modem link: no pool modem is free
// The link could not be started. What each kind reports with it:
//   factory: no kind provides the link type ("not available");
//   serial:  the port cannot be opened or configured, or the link has no
//            block-protocol threads;
//   modem:   the modem's port cannot be opened, or the modem does not answer
//            "OK" or "CONNECT";
//   USB:     no printer found or accepted, its pipes cannot be opened or reset,
//            or its identification is not written or not read.
inline constexpr WORD TAVO_RC_LINK_START = 300;
inline constexpr WORD TAVO_RC_LINK_KIND = 301;            // serial: the link's kind number is no serial kind

// The serial line's single-character reads (modem dialogue, block receiver).
inline constexpr WORD TAVO_RC_LINE_ERROR = 305;           // the read failed (a line error)
inline constexpr WORD TAVO_RC_LINE_TIMEOUT = 306;         // no character within the time, or the read was cancelled

// TCP/IP: the sender's client socket and the receivers.
inline constexpr WORD TAVO_RC_TCP_NO_HOST = 2;            // the device's host name or address is not found
inline constexpr WORD TAVO_RC_TCP_LISTEN = 109;           // the listening socket could not be opened
inline constexpr WORD TAVO_RC_TCP_NO_DATA = 951;          // nothing within the time-out, or an info block was read
inline constexpr WORD TAVO_RC_TCP_SEND = 952;             // a send, or its answer, failed (receivers: the answer)
inline constexpr WORD TAVO_RC_TCP_SOCKET = 953;           // socket not created, bound or listening
inline constexpr WORD TAVO_RC_TCP_RECEIVE = 955;          // receive error or the peer closed; sender: no ping or connect
inline constexpr WORD TAVO_RC_TCP_FULL = 956;             // 32 connections are open already
inline constexpr WORD TAVO_RC_TCP_ACCEPT = 957;           // accept failed
inline constexpr WORD TAVO_RC_TCP_SELECT = 958;           // select failed
inline constexpr WORD TAVO_RC_TCP_CONVERSION = 960;       // info block with byte 21 not 0
inline constexpr WORD TAVO_RC_TCP_INCOMPLETE = 962;       // telegram not complete yet
inline constexpr WORD TAVO_RC_TCP_UNFRAMABLE = 963;       // a telegram of type 4 or 5: no length
inline constexpr WORD TAVO_RC_TCP_TOO_LONG = 964;         // a telegram longer than the pending buffer

// Profibus: the server's own failure of a card-service call (no connection, a
// failure of the object layer, a refused connect, send or task install).
inline constexpr WORD TAVO_RC_PB_FAILURE = 974;
