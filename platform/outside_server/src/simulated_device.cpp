// The stand-in's simulated device: its script file, the spontaneous-data spool and
// the call journal.
//
// Script lines (tab-separated, UTF-8; later lines add to earlier ones):
//   refuse <device>            open <result>           unicode <0|1>
//   version <text>             config <text>           para <device> <text>
//   conn <section> <text>      answer <request> <header> <data>
//   sendfail <request> <n>     receivefail <request> <n>
//   check <request>            end <request>           hold <request>
#include "outside_server/simulated_device.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "platform/files.h"
#include "platform/text.h"

namespace outside_server {

namespace {

// Built from machine_root at each call, not cached, so the paths follow the root in force at that
// moment.
std::string Folder() { return platform::machine_root() + "/.platform/outside_server"; }
std::string ScriptPath() { return Folder() + "/device.txt"; }
std::string JournalPath() { return Folder() + "/calls.txt"; }

// The device's spool folder: its name in hex, so any name is one safe component.
std::string SpoolFolder(const std::u16string& device) {
  // Each UTF-8 byte gives two digits, high half first: "COM" is the bytes 43 4f 4d and becomes
  // "434f4d". The loop variable is unsigned so that bytes above 127 do not turn into a negative
  // index.
  static const char* digits = "0123456789abcdef";
  std::string name;
  for (unsigned char c : platform::utf16_to_utf8(device)) {
    name += digits[c >> 4];
    name += digits[c & 15];
  }
  // An empty name would leave no folder of its own; "-" is not a hex digit, so it cannot clash
  // with another device.
  return Folder() + "/spontaneous/" + (name.empty() ? std::string("-") : name);
}

std::string U8(const std::u16string& s) { return platform::utf16_to_utf8(s); }
std::u16string U16(const std::string& s) { return platform::utf8_to_utf16(s); }

// Returns at least one field, even for an empty line, so callers may read element 0 unchecked.
// Empty fields are kept: "a", tab, tab, "b" gives three fields.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    // At the last field tab is npos; the length is then larger than what remains, and substr cuts
    // it at the end of the line.
    out.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// Finds the request with this header or appends one with no answers and nothing set, which lets
// the script's lines about a request come in any order. The reference points into s.requests, so
// it holds only until the next request is appended.
SimulatedRequest& RequestFor(SimulatedDeviceScript& s, const std::u16string& header) {
  for (auto& r : s.requests)
    if (r.header == header) return r;
  s.requests.push_back(SimulatedRequest{header, {}, 0, 0, false, false, false});
  return s.requests.back();
}

// Created at first use, so it is ready whenever the first journal call comes. It orders the
// threads of this process, not other processes.
std::mutex& JournalMutex() {
  static std::mutex m;
  return m;
}

// A failure to create the folder is not examined, because the write that follows then fails and
// its result is returned.
bool WriteText(const std::string& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return platform::write_file_atomic(path, text);
}

}  // namespace

// Replaces the whole script; nothing of the former one stays. Texts are written without escaping,
// so they must not hold tabs or line breaks, which ReadSimulatedDevice takes as separators.
bool SetSimulatedDevice(const SimulatedDeviceScript& s) {
  std::ostringstream out;
  for (const auto& d : s.refused_devices) out << "refuse\t" << U8(d) << "\n";
  // Written when a result is set, even if it is 0; with no line the reader leaves open_result at
  // its default.
  if (s.open_result) out << "open\t" << *s.open_result << "\n";
  out << "unicode\t" << (s.unicode ? 1 : 0) << "\n";
  out << "version\t" << U8(s.version) << "\n";
  if (!s.config.empty()) out << "config\t" << U8(s.config) << "\n";
  for (const auto& [k, v] : s.device_paras) out << "para\t" << U8(k) << "\t" << U8(v) << "\n";
  for (const auto& [k, v] : s.conn_paras) out << "conn\t" << U8(k) << "\t" << U8(v) << "\n";
  // Only what differs from a fresh request is written. A request with no answers and nothing set
  // yields no line and is absent when the script is read back.
  for (const auto& r : s.requests) {
    const std::string h = U8(r.header);
    for (const auto& a : r.answers) out << "answer\t" << h << "\t" << U8(a.header) << "\t" << U8(a.data) << "\n";
    if (r.send_result) out << "sendfail\t" << h << "\t" << r.send_result << "\n";
    if (r.receive_result) out << "receivefail\t" << h << "\t" << r.receive_result << "\n";
    if (r.needs_check) out << "check\t" << h << "\n";
    if (r.end_server) out << "end\t" << h << "\n";
    if (r.hold) out << "hold\t" << h << "\n";
  }
  return WriteText(ScriptPath(), out.str());
}

// Parses the script anew at each call, which is how a rewritten file takes effect in a running
// server. With no readable file the result is the default device.
SimulatedDeviceScript ReadSimulatedDevice() {
  SimulatedDeviceScript s;
  std::string bytes;
  if (!platform::read_whole_file(ScriptPath(), &bytes)) return s;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    const auto f = SplitTabs(line);
    // A blank line gives an empty kind, which matches no branch, and unknown kinds are passed over
    // in the same way.
    const std::string& kind = f[0];
    // A missing field counts as 0, and so does one that does not start with a number.
    auto num = [&](std::size_t i) { return f.size() > i ? static_cast<LONG>(std::strtol(f[i].c_str(), nullptr, 10)) : 0; };
    auto text = [&](std::size_t i) { return f.size() > i ? U16(f[i]) : std::u16string(); };
    // Kinds that fill a list append to it, while single values such as version or config are
    // overwritten, so the last line wins. Flags such as hold have no off form; they end when their
    // line is gone from the script.
    if (kind == "refuse") s.refused_devices.push_back(text(1));
    else if (kind == "open") s.open_result = num(1);
    else if (kind == "unicode") s.unicode = num(1) != 0;
    else if (kind == "version") s.version = text(1);
    else if (kind == "config") s.config = text(1);
    else if (kind == "para") s.device_paras.emplace_back(text(1), text(2));
    else if (kind == "conn") s.conn_paras.emplace_back(text(1), text(2));
    else if (kind == "answer") RequestFor(s, text(1)).answers.push_back({text(2), text(3)});
    else if (kind == "sendfail") RequestFor(s, text(1)).send_result = num(2);
    else if (kind == "receivefail") RequestFor(s, text(1)).receive_result = num(2);
    else if (kind == "check") RequestFor(s, text(1)).needs_check = true;
    else if (kind == "end") RequestFor(s, text(1)).end_server = true;
    else if (kind == "hold") RequestFor(s, text(1)).hold = true;
  }
  return s;
}

// Leaves the data as one file in the device's spool folder, where TakeSimulatedSpontaneous picks
// it up. The counter is shared by all devices and is atomic, so two threads do not get the same
// number.
bool SendSimulatedSpontaneous(const std::u16string& device, const SimulatedAnswer& data) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = SpoolFolder(device);
  // Names sort in sending order: a sequence number of fixed width.
  char name[32];
  // Ten digits hold the largest 32-bit value, 4294967295, so the text order of the names equals
  // the number order; the first file is 0000000000.txt.
  std::snprintf(name, sizeof name, "/%010u.txt", counter++);
  return WriteText(folder + name, U8(data.header) + "\t" + U8(data.data));
}

// Hands over the waiting data and removes it from the spool, so a second call returns just what
// came in between.
std::vector<SimulatedAnswer> TakeSimulatedSpontaneous(const std::u16string& device) {
  std::vector<SimulatedAnswer> out;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // With the error code given, a missing folder yields an empty range instead of an exception: no
  // data was sent yet. The paths are collected first, so that no file is removed during the walk.
  for (const auto& e : std::filesystem::directory_iterator(SpoolFolder(device), ec)) {
    if (e.path().extension() == ".txt") files.push_back(e.path());
  }
  // A directory is walked in no promised order; sorting the names brings back the order of
  // sending.
  std::sort(files.begin(), files.end());
  for (const auto& p : files) {
    std::string bytes;
    // A file that cannot be read is left in place, so a later call can try it again.
    if (!platform::read_whole_file(p.string(), &bytes)) continue;
    std::filesystem::remove(p, ec);
    const auto f = SplitTabs(bytes);
    out.push_back({U16(f[0]), f.size() > 1 ? U16(f[1]) : std::u16string()});
  }
  return out;
}

// The file is opened for appending and closed within the call, so the line is handed to the file
// system before the caller goes on. Binary mode keeps the line end a single "\n".
void JournalCall(const std::u16string& line) {
  std::lock_guard lock(JournalMutex());
  std::error_code ec;
  std::filesystem::create_directories(Folder(), ec);
  std::ofstream out(JournalPath(), std::ios::app | std::ios::binary);
  out << U8(line) << "\n";
}

// A journal that does not exist yet reads as no lines.
std::vector<std::string> ReadCallJournal() {
  std::vector<std::string> lines;
  std::string bytes;
  if (!platform::read_whole_file(JournalPath(), &bytes)) return lines;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The error is dropped because a missing journal is already the wanted state.
void ClearCallJournal() {
  std::error_code ec;
  std::filesystem::remove(JournalPath(), ec);
}

}  // namespace outside_server
