// The command and operand codes that the libraries and servers read or write by
// name: acknowledgements and replies, and the requests the servers make on their
// own. One name per code; code elsewhere uses these names.
#pragma once
#include "platform/wintypes.h"

inline constexpr WORD TAVO_CMD_RESULT = 0x3103;        // acknowledgement: result word
inline constexpr WORD TAVO_CMD_QUIT_VALUE = 0x310F;    // acknowledgement: value
inline constexpr WORD TAVO_CMD_STATUS_LIST = 0x3600;   // reply: status list
inline constexpr WORD TAVO_CMD_COMMAND_LIST = 0x3603;  // request: a list of commands
inline constexpr WORD TAVO_CMD_ACK = 0x4100;           // acknowledgement with a result word
inline constexpr WORD TAVO_OP_QUIT_STATUS = 0x4101;    // operand of a result list: status
inline constexpr WORD TAVO_OP_QUIT_WORD = 0x4102;      // operand of a result list: result word
inline constexpr WORD TAVO_CMD_QUIT_LIST = 0x4600;     // reply: result list
inline constexpr WORD TAVO_OP_DB_TABLE = 0x5101;       // operand of a database request: table
inline constexpr WORD TAVO_CMD_DB_REQUEST = 0x5605;    // request: database rules
inline constexpr WORD TAVO_CMD_SOFTWARE_VERSION = 0x970C;  // request: software version
inline constexpr WORD TAVO_OP_QUIT_COMMAND = 0x4105;   // operand of a result list: the command answered
inline constexpr WORD TAVO_CMD_STATUS_REQUEST = 0x7602;  // request: status (its reply holds TAVO_OP_STATUS)
inline constexpr WORD TAVO_OP_STATUS = 0x7101;         // operand of a status reply: the status
inline constexpr WORD TAVO_CMD_DB_PROBE = 0x0103;      // request: the database probe
inline constexpr WORD TAVO_CMD_WEIGHT_DIM = 0x0120;    // request and reply: weight dimension
inline constexpr WORD TAVO_CODE_SCANNER_TEXT = 0x0787;   // a scanner's (or height gauge's) text as a telegram
inline constexpr WORD TAVO_CODE_TERMINAL_TEXT = 0x0788;  // a terminal's text as a telegram
inline constexpr WORD TAVO_CMD_USB_IDENTIFICATION = 0x7781;  // request and answer: a USB printer's identification
inline constexpr WORD TAVO_CMD_ALIVE = 0xA200;         // a device's alive message
