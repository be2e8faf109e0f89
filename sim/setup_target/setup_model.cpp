#include "setup_model.h"

#include <cctype>
#include <cstdio>

namespace sim {

namespace {
std::string Hex(std::uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

bool IsHex(const std::string& text) {
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::uint32_t HexValue(const std::string& text) {
  return text.empty() ? 0 : std::uint32_t(std::strtoul(text.c_str(), nullptr, 16));
}

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The item kind by the code's second digit (its subfunction type).
char Kind(const std::string& code) { return code.size() == 4 ? code[1] : '?'; }
constexpr char kNone = '0', kWord = '1', kLong = '2', kDim = '3', kList = '6', kText = '7';
const std::string kListEnd = "4002";
const std::string kReboot = "A00A";
}  // namespace

SetupModel::SetupModel() {
  SetNumber("02A8", 0xC0A8010A);  // GLA8 IP address
  SetNumber("02A9", 0xFFFFFF00);  // GLA9 subnet mask
  SetNumber("02AA", 0xC0A80101);  // GLAA gateway
  SetNumber("02E0", 0);           // GLE0 bridge address
  SetNumber("02E1", 1);           // GLE1 System-ID
  SetNumber("0138", 2);           // GW38 system-bus type
  SetNumber("7280", 1);           // SL80 system-bus address
  SetText("9720", "00:11:22:33:44:55");  // WT20 MAC address
  readOnly_.insert("9720");
  SetText("7720", "setup-target");  // ST20 host name
  SetNumber("7128", 0);             // SW28 network configuration
  SetNumber("7230", 0xC0A80102);    // SL30 name server 1
  SetNumber("7231", 0);             // SL31 name server 2
  SetNumber("910C", 0x52);          // WW0C
  SetText("9725", "");              // WT25 password record (firmware 1300 on)
  SetText("9770", "");              // WT70 password record (before 1300)
  SetText("970C", "13.00.05");      // WT0C firmware
  SetText("7786", "LINUX");         // ST86 operating system
  SetNumber("010C", 8);             // GW0C code page
}

std::string SetupModel::TextData(const std::string& text) {
  std::string out = Hex(std::uint32_t(text.size()), 4);
  for (unsigned char c : text) out += Hex(c, 2);
  if (text.size() % 2) out += "00";
  return out;
}

std::optional<std::string> SetupModel::Item(const std::string& code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = items_.find(Upper(code));
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

void SetupModel::SetItem(const std::string& code, const std::string& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  items_[Upper(code)] = Upper(data);
}

std::uint32_t SetupModel::Number(const std::string& code) const {
  auto data = Item(code);
  if (!data) return 0;
  return Kind(Upper(code)) == kDim ? HexValue(data->substr(4)) : HexValue(*data);
}

void SetupModel::SetNumber(const std::string& code, std::uint32_t value) {
  const char kind = Kind(Upper(code));
  SetItem(code, kind == kWord ? Hex(value & 0xFFFF, 4) : kind == kDim ? "0000" + Hex(value, 8) : Hex(value, 8));
}

std::string SetupModel::Text(const std::string& code) const {
  auto data = Item(code);
  if (!data || data->size() < 4) return "";
  const size_t count = HexValue(data->substr(0, 4));
  std::string text;
  for (size_t i = 0; i < count && 4 + 2 * i + 1 < data->size(); ++i)
    text.push_back(char(HexValue(data->substr(4 + 2 * i, 2))));
  return text;
}

void SetupModel::SetText(const std::string& code, const std::string& text) { SetItem(code, TextData(text)); }

void SetupModel::SetReadOnly(const std::string& code, bool readOnly) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (readOnly)
    readOnly_.insert(Upper(code));
  else
    readOnly_.erase(Upper(code));
}

std::string SetupModel::BusAddress() const { return Hex(Number("7280") & 0xFF, 2); }

void SetupModel::FailWith(unsigned value, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  failValue_ = value;
  failCount_ = count;
}

bool SetupModel::TakeReboot() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool reboot = reboot_;
  reboot_ = false;
  return reboot;
}

std::optional<size_t> SetupModel::DataLength(const std::string& code, const std::string& hex, size_t pos) {
  size_t length = 0;
  switch (Kind(code)) {
    case kNone: length = 0; break;
    case kWord: length = 4; break;
    case kLong: length = 8; break;
    case kDim: length = 12; break;
    case kList: length = 4; break;
    case kText: {
      if (pos + 4 > hex.size()) return std::nullopt;
      const size_t count = HexValue(hex.substr(pos, 4));
      length = 4 + (count + 1) / 2 * 2 * 2;
      break;
    }
    default: return std::nullopt;
  }
  if (pos + length > hex.size()) return std::nullopt;
  return length;
}

// Answers the items from `pos` on into `out`; inside a list up to its end mark.
bool SetupModel::ReadItems(const std::string& hex, size_t& pos, bool inList, std::string& out,
                           unsigned& failure) const {
  while (pos + 4 <= hex.size()) {
    const std::string code = hex.substr(pos, 4);
    pos += 4;
    if (code == kListEnd) {
      if (inList) return true;
      continue;
    }
    auto length = DataLength(code, hex, pos);
    if (!length) {
      failure = kBadRequest;
      return false;
    }
    pos += *length;
    // A single read item may carry a longer zero placeholder than its data needs
    // (the MAC address is asked for with "9720" "00000000"): zero digits are skipped.
    if (!inList && Kind(code) != kList)
      while (pos + 4 <= hex.size() && hex.compare(pos, 4, "0000") == 0) pos += 4;
    if (Kind(code) == kList) {
      // The request's list length is not relied on: its items run to the end mark.
      std::string content;
      if (!ReadItems(hex, pos, true, content, failure)) return false;
      // An empty extended network list asks for all its members.
      if (content.empty() && code == "7621")
        for (const char* member : {"7720", "7128", "7230", "7231"}) content += member + items_.at(member);
      content += kListEnd;
      out += code + Hex(std::uint32_t(content.size() / 2), 4) + content;
      continue;
    }
    auto it = items_.find(code);
    if (it == items_.end()) {
      failure = kUnknownItem;
      return false;
    }
    out += code + it->second;
  }
  if (pos != hex.size()) {
    failure = kBadRequest;
    return false;
  }
  return true;  // a list without its end mark is answered as far as it goes
}

bool SetupModel::WriteItems(const std::string& hex, size_t& pos, unsigned& failure) {
  // Checked first, written after: a refused write changes nothing.
  std::map<std::string, std::string> changes;
  while (pos + 4 <= hex.size()) {
    const std::string code = hex.substr(pos, 4);
    pos += 4;
    if (code == kListEnd) continue;
    auto length = DataLength(code, hex, pos);
    if (!length) {
      failure = kBadRequest;
      return false;
    }
    const std::string data = hex.substr(pos, *length);
    pos += *length;
    if (Kind(code) == kList || code == kReboot) continue;
    if (!items_.count(code)) {
      failure = kUnknownItem;
      return false;
    }
    if (readOnly_.count(code)) {
      failure = kReadOnly;
      return false;
    }
    changes[code] = data;
  }
  if (pos != hex.size()) {
    failure = kBadRequest;
    return false;
  }
  for (auto& [code, data] : changes) items_[code] = data;
  return true;
}

std::string SetupModel::Answer(const std::string& requestText) {
  const std::string request = Upper(requestText);
  const std::string address = BusAddress();
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string header = "D0" + (request.size() >= 4 ? request.substr(2, 2) : std::string("00"));
  const std::string pc = request.size() >= 6 ? request.substr(4, 2) : std::string("00");
  const std::string front = header + address + pc;
  if (failCount_ != 0) {
    if (failCount_ > 0) --failCount_;
    return front + "4101" + Hex(failValue_ & 0xFFFF, 4);
  }
  unsigned failure = 0;
  const std::string items = request.size() >= 8 ? request.substr(8) : std::string();
  if (request.size() < 8 || !IsHex(request)) {
    failure = kBadRequest;
  } else if (request.compare(0, 2, "90") == 0) {
    std::string out;
    size_t pos = 0;
    if (ReadItems(items, pos, false, out, failure)) return front + out;
  } else {
    size_t pos = 0;
    if (WriteItems(items, pos, failure)) {
      if (items.find(kReboot) == 0) reboot_ = true;
      return front + "41000000";
    }
  }
  return front + "4101" + Hex(failure, 4);
}

}  // namespace sim
