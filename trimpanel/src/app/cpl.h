// The control panel's side of an applet: its message numbers and the two
// information records, in their native layout.
#pragma once
#include <cstdint>

#include "platform/wintypes.h"

inline constexpr UINT CPL_INIT = 1;
inline constexpr UINT CPL_GETCOUNT = 2;
inline constexpr UINT CPL_INQUIRE = 3;
inline constexpr UINT CPL_SELECT = 4;
inline constexpr UINT CPL_DBLCLK = 5;
inline constexpr UINT CPL_STOP = 6;
inline constexpr UINT CPL_EXIT = 7;
inline constexpr UINT CPL_NEWINQUIRE = 8;
inline constexpr UINT CPL_STARTWPARMS = 9;

struct CPLINFO {
  int idIcon;
  int idName;
  int idInfo;
  std::intptr_t lData;
};

struct NEWCPLINFOA {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHelpContext;
  std::intptr_t lData;
  void* hIcon;
  char szName[32];
  char szInfo[64];
  char szHelpFile[128];
};

// The applet's entry as the control panel calls it.
using CplAppletProc = LONG (*)(void* parent, UINT message, std::intptr_t param1, std::intptr_t param2);
