/*
 * Sorts arguments into a mode and a port name: ParseCommandLine strips the leading "-" or "/" and
 * ParseParam stores the result, later values replacing earlier ones.
 */
#include "app/cmd_line_info.h"

void CSetwrightCmdLineInfo::ParseParam(const std::string& param, bool flag, bool) {
  if (!flag) {
    m_portName = param;
  } else if (param == "AddPort") {
    m_mode = MODE_ADD;
  } else if (param == "ConfigPort") {
    m_mode = MODE_CONFIG;
  } else if (param == "DeletePort") {
    m_mode = MODE_DELETE;
  }
}

void CSetwrightCmdLineInfo::ParseCommandLine(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty argument counts as plain and so clears the port name.
    const bool flag = !a.empty() && (a[0] == '-' || a[0] == '/');
    ParseParam(flag ? a.substr(1) : a, flag, i + 1 == args.size());
  }
}
