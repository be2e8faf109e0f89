// The port tool's command line: one option ("AddPort", "ConfigPort",
// "DeletePort", written after "-" or "/", letter case exact) and a port name.
// The last known option wins, the last plain argument is the port name; other
// options are ignored.
#pragma once
#include <string>
#include <vector>

inline constexpr int MODE_NONE = 0;
inline constexpr int MODE_ADD = 1;
inline constexpr int MODE_CONFIG = 2;
inline constexpr int MODE_DELETE = 3;

class CSetwrightCmdLineInfo {
 public:
  // One argument: `param` without its "-" or "/" when `flag`.
  void ParseParam(const std::string& param, bool flag, bool last);
  // Hands each argument (argv without the program) to ParseParam.
  void ParseCommandLine(const std::vector<std::string>& args);

  int m_mode = MODE_NONE;
  std::string m_portName;
};
