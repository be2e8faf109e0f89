// A small label printer model behind the fake server: it answers the read
// requests a job makes (status, lock handle, version, layout length, printhead)
// and acknowledges every write; a script per request code answers first. Also
// the request trace: server requests by their code names, in order.
#pragma once
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/device_fixture.h"

namespace lumopmon_test {

inline unsigned requestCode(const std::string& tel) {
  const std::string_view b = std::string_view(tel).substr(tel.find('\0') + 1);
  return (static_cast<unsigned char>(b[4]) << 8) | static_cast<unsigned char>(b[5]);
}
inline bool isWrite(const std::string& tel) {
  return (static_cast<unsigned char>(tel[tel.find('\0') + 1]) & 0x40) != 0;
}

inline std::string codeName(unsigned code) {
  static const std::map<unsigned, std::string> names = {
      {0x3203, "PL03"}, {0xA204, "XL04"}, {0xA205, "XL05"}, {0xA206, "XL06"}, {0xA207, "XL07"},
      {0x6618, "EV18"}, {0x970C, "WT0C"}, {0x02C6, "GLC6"}, {0x019B, "GW9B"}, {0x017F, "GW7F"},
      {0x6210, "EL10"}, {0x01A2, "GWA2"}, {0x01A9, "GWA9"}};
  auto it = names.find(code);
  if (it != names.end()) return it->second;
  char b[8];
  std::snprintf(b, sizeof b, "%04X", code);
  return b;
}

// One raster line of job markup: `bytes` bytes starting with `start`, then zeros.
inline std::string blockLine(std::size_t bytes, const std::string& start = "ff") {
  std::string s = start;
  s.resize(bytes * 2, '0');
  return "<block>" + s + "</block>";
}

struct PrinterModel {
  // The answer to a request's telegram; none: the positive acknowledgement.
  std::optional<ReplyAnswer> answer(const std::string& tel) {
    const unsigned code = requestCode(tel);
    auto s = script.find(code);
    if (s != script.end() && !s->second.empty()) {
      ReplyAnswer a = s->second.front();
      s->second.pop_front();
      return a;
    }
    if (isWrite(tel)) return std::nullopt;
    switch (code) {
      case 0x3203: return valueL(code, status);
      case 0xA204: return valueL(code, 0x1234);
      case 0x970C: return valueT(code, version);
      case 0x02C6: return valueL(code, 60);  // differs from every page's
      case 0x019B: return valueW(code, 0);
      case 0x017F: return valueW(code, headType);
      case 0x6210: return valueL(code, headPixels);
      case 0x01A2: return valueW(code, 2);
      case 0x01A9: return valueW(code, 1);
      default: return std::nullopt;
    }
  }
  // Lets the fake server of `table` answer from this model.
  void serve(ServerTable& table) {
    table.responder = [this](const std::string& tel) { return answer(tel); };
  }

  std::map<unsigned, std::deque<ReplyAnswer>> script;
  DWORD status = 0;
  std::string version = "8.60";
  unsigned headType = 4;  // 80 mm at 80
  unsigned headPixels = 640;
};

// Server requests ("PL03?", "GLC6=00 00 00 26", "EV18") and, with `others`, the
// other calls of those names ("Open", "Close", ...), in order.
inline std::vector<std::string> requestTrace(ServerTable& table, std::initializer_list<const char*> others = {"Open", "Close"}) {
  std::vector<std::string> out;
  std::lock_guard<std::mutex> g(table.lock);
  for (const ServerCall& c : table.calls) {
    if (c.op == "SendRequest") {
      const std::string name = codeName(requestCode(c.tel));
      if (!isWrite(c.tel))
        out.push_back(name + "?");
      else if (name == "EV18" || name[0] == 'X')
        out.push_back(name);
      else
        out.push_back(name + "=" + hexOf(telBytes(c).substr(6, 4).substr(0, name[1] == 'W' ? 2 : 4)));
    } else {
      for (const char* other : others)
        if (c.op == other) out.push_back(c.op);
    }
  }
  return out;
}

}  // namespace lumopmon_test
