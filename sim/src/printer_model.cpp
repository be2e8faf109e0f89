// The simulated printer: dispatch, lock, status, settings, pixel memory, printed
// labels, the record and the script lines (see printer_model.h).
#include "sim/printer_model.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "printer_model_state.h"
#include "sim/command_names.h"
#include "sim/pixel_code.h"

namespace sim {

namespace pc = printer_code;

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string NakText(std::uint16_t returnCode, std::uint16_t debugCode) {
  char text[80];
  std::snprintf(text, sizeof text, "negative acknowledgement return %u debug 0x%04X", returnCode, debugCode);
  return text;
}

namespace {

bool IsAcknowledgementCode(std::uint16_t code) { return code == kCodeAck || code == 0x3103 || code == 0x310F; }

std::optional<std::uint32_t> Number(const std::string& text, std::uint32_t max) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > max) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The number of a file named "label-<n>.png", or 0.
int LabelNumberOf(const std::string& name) {
  if (name.size() < 11 || name.rfind("label-", 0) != 0 || name.substr(name.size() - 4) != ".png") return 0;
  const auto n = Number(name.substr(6, name.size() - 10), 999999999);
  return n ? static_cast<int>(*n) : 0;
}

}  // namespace

PrinterModel::PrinterModel(DeviceCore& core, PrinterOptions options) : core_(core), state_(std::make_unique<State>()) {
  state_->options = options;
  state_->nextHandle = options.firstLockHandle ? options.firstLockHandle : 1;
  if (!SetPrinthead(options.printheadType)) SetPrinthead(PrinterOptions{}.printheadType);
  core_.SetSoftwareVersion(options.version);
  core_.AddHandler([this](const Bytes& request, std::vector<Bytes>* replies) { return Handle(request, replies); });
  core_.AddScriptHandler([this](const std::string& command, const std::string& argument, std::string* why) {
    return Script(command, argument, why);
  });
  if (!options.outputFolder.empty()) SetOutputFolder(options.outputFolder, nullptr);
}

PrinterModel::~PrinterModel() = default;

bool PrinterModel::SetOutputFolder(const std::string& folder, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    if (error) *error = "cannot make the output folder " + folder;
    return false;
  }
  std::lock_guard guard(lock_);
  State& s = *state_;
  // Labels of an earlier run stay; numbering goes on after them.
  s.nextLabelNumber = 1;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    s.nextLabelNumber = std::max(s.nextLabelNumber, LabelNumberOf(entry.path().filename().string()) + 1);
  }
  s.recordFile.close();
  s.recordFile.open(std::filesystem::path(folder) / "commands.txt", std::ios::app);
  if (!s.recordFile) {
    if (error) *error = "cannot write the record in " + folder;
    return false;
  }
  s.folder = folder;
  return true;
}

bool PrinterModel::SetPrinthead(int type) {
  const auto head = PrintheadOfType(type);
  if (!head) return false;
  State& s = *state_;
  s.head = *head;
  s.memory.Resize(head->Pixels(), s.options.memoryRows);
  s.settings[pc::kPrintheadType] = static_cast<std::uint32_t>(type);
  return true;
}

void PrinterModel::WriteRecord(const std::string& line) {
  State& s = *state_;
  s.record.push_back(line);
  if (s.recordFile.is_open()) s.recordFile << line << '\n' << std::flush;
}

bool PrinterModel::Handle(const Bytes& request, std::vector<Bytes>* replies) {
  const auto code = CommandOf(request);
  if (!code) return false;
  std::lock_guard guard(lock_);
  State& s = *state_;
  Exchange x{request, replies, *code, IsWrite(request), request[3], request[2], {}};
  const bool wellFormed = WalkOperands(request, &x.operands);
  char head[16];
  std::snprintf(head, sizeof head, "%04X ", x.code);
  const std::string line = head + CommandName(x.code) + " ";
  if (IsAcknowledgementCode(x.code)) {
    WriteRecord(line + "acknowledgement of " + (x.operands.empty() ? "?" : CommandName(static_cast<std::uint16_t>(x.Value()))));
    return false;
  }
  if (const auto fault = s.faults.TakeFor(x.code)) {
    const std::string what = x.write ? "write" : "read";
    if (fault->kind == FaultKind::kTimeout) {
      WriteRecord(line + what + " -> no answer (fault)");
    } else {
      x.Nak(fault->returnCode, fault->debugCode);
      WriteRecord(line + what + " -> " + NakText(fault->returnCode, fault->debugCode) + " (fault)");
    }
    return true;
  }
  if (!wellFormed) {
    if (x.write) {
      x.Nak(kReturnRefused, 0);
      WriteRecord(line + "malformed " + ToHex(request) + " -> " + NakText(kReturnRefused, 0));
      return true;
    }
    WriteRecord(line + "malformed " + ToHex(request) + " -> default answer");
    return false;
  }
  std::string text;
  bool handled = true;
  switch (x.code) {
    case pc::kStatus: text = x.write ? *Setting(x) : Status(x); break;
    case pc::kLock: text = Lock(x); break;
    case pc::kUnlock:
    case pc::kPrintLabel:
    case pc::kClearMemory: text = WithHandle(x); break;
    case pc::kPixelBlock: text = PixelBlock(x); break;
    case pc::kSettingsBlock: text = SettingsBlock(x); break;
    case pc::kPrintheadType: text = Printhead(x); break;
    case pc::kPixelsPerRow:
      x.Answer(s.memory.WidthPixels());
      text = "printhead pixels -> " + std::to_string(s.memory.WidthPixels());
      break;
    case pc::kLogo:
    case pc::kLogoFirst:
    case pc::kLogoMiddle:
    case pc::kLogoLast: text = LogoPiece(x); break;
    case pc::kLayout: text = LayoutList(x); break;
    case pc::kPrintOrder: text = PrintOrder(x); break;
    case pc::kLabelState:
    case pc::kReadiness: text = x.write ? *Setting(x) : MachinePoll(x); break;
    case pc::kLabellingPosition: text = LabellingPosition(x); break;
    case pc::kVersion:
      handled = false;
      text = "version -> " + core_.GetSoftwareVersion();
      break;
    default:
      if (auto setting = Setting(x)) {
        text = *setting;
      } else {
        handled = false;
        text = std::string(x.write ? "write" : "read") + " -> default answer";
      }
  }
  WriteRecord(line + text);
  return handled;
}

std::string PrinterModel::Status(Exchange& x) {
  State& s = *state_;
  const std::uint32_t status = s.faults.TakePendingPoll() ? kStatusLabelPending : s.status;
  x.Answer(status);
  return "status -> " + std::to_string(status);
}

std::string PrinterModel::Lock(Exchange& x) {
  State& s = *state_;
  if (s.faults.TakeRefusedReserve()) {
    x.Answer(0);
    return "lock -> handle 0 (fault)";
  }
  if (s.lockHandle != 0) {
    x.Answer(0);
    return "lock -> handle 0 (locked already)";
  }
  s.lockHandle = s.nextHandle++;
  if (s.nextHandle == 0) s.nextHandle = 1;
  x.Answer(s.lockHandle);
  return "lock -> handle " + Hex32(s.lockHandle);
}

std::string PrinterModel::WithHandle(Exchange& x) {
  State& s = *state_;
  const std::uint32_t handle = x.Value();
  const char* what = x.code == pc::kUnlock ? "unlock" : x.code == pc::kPrintLabel ? "print label" : "clear memory";
  const std::string text = std::string(what) + " handle " + Hex32(handle) + " -> ";
  if (s.lockHandle == 0 || handle != s.lockHandle) {
    x.Nak(kReturnNoHandle, 0);
    return text + NakText(kReturnNoHandle, 0);
  }
  std::string done = "acknowledged";
  if (x.code == pc::kUnlock) {
    s.lockHandle = 0;
  } else if (x.code == pc::kClearMemory) {
    s.memory.Clear();
  } else {
    done = PrintMemory();
  }
  x.Ack();
  return text + done;
}

std::string PrinterModel::PixelBlock(Exchange& x) {
  State& s = *state_;
  const Operand* handle = x.Find(pc::kBlockHandle, 1);
  const Operand* pixels = x.Find(pc::kPixelsPerRow, 1);
  const Operand* resolution = x.Find(pc::kResolution, 1);
  const Operand* firstRow = x.Find(pc::kFirstRow, 1);
  const Operand* compression = x.Find(pc::kCompression, 1);
  const Operand* data = x.Find(pc::kData, 1);
  if (!handle || !pixels || !resolution || !firstRow || !compression || !data || !x.write) {
    x.Nak(kReturnRefused, 0);
    return "pixels without all their operands -> " + NakText(kReturnRefused, 0);
  }
  std::ostringstream text;
  text << "pixels handle " << Hex32(ValueOf(*handle)) << " width " << ValueOf(*pixels) << " resolution "
       << ValueOf(*resolution) << " row " << ValueOf(*firstRow) << " compression " << ValueOf(*compression)
       << " bytes " << data->data.size() << " -> ";
  if (s.lockHandle == 0 || ValueOf(*handle) != s.lockHandle) {
    x.Nak(kReturnNoHandle, 0);
    return text.str() + NakText(kReturnNoHandle, 0);
  }
  // A line holds the whole bytes of the row width, as the page's lines do.
  const std::size_t lineBytes = ValueOf(*pixels) / 8;
  if (lineBytes == 0 || lineBytes > 0xFFFF) {
    x.Nak(kReturnRefused, 0);
    return text.str() + "no row width, " + NakText(kReturnRefused, 0);
  }
  DecodedBlock block;
  if (ValueOf(*compression) != 0) {
    block = DecodePixelBlock(data->data, s.options.prefixSet, lineBytes, ValueOf(*firstRow));
  } else {
    block.ok = true;
    std::uint64_t row = ValueOf(*firstRow);
    for (std::size_t at = 0; at < data->data.size(); at += lineBytes, ++row) {
      if (row > UINT32_MAX) {
        block = DecodedBlock{};
        block.error = "rows past the last row number";
        break;
      }
      const auto end = data->data.begin() + static_cast<std::ptrdiff_t>(std::min(at + lineBytes, data->data.size()));
      Bytes line(data->data.begin() + static_cast<std::ptrdiff_t>(at), end);
      line.resize(lineBytes, 0);
      block.lines.push_back({static_cast<std::uint32_t>(row), std::move(line)});
    }
  }
  if (!block.ok) {
    x.Nak(kReturnRefused, 0);
    return text.str() + block.error + ", " + NakText(kReturnRefused, 0);
  }
  bool cutWidth = false;
  bool cutRows = false;
  for (const auto& line : block.lines) {
    cutWidth = cutWidth || s.memory.HasDotsBeyondWidth(line.bytes);
    if (!s.memory.WriteLine(line.row, line.bytes)) cutRows = true;
  }
  text << block.lines.size() << " lines, ";
  if (cutRows || cutWidth) {
    const std::uint16_t debug = cutRows ? kDebugMemoryTooSmall : kDebugOutsideLabel;
    x.Nak(kReturnRefused, debug);
    return text.str() + (cutRows ? "rows beyond the memory cut, " : "dots beyond the head cut, ") +
           NakText(kReturnRefused, debug);
  }
  x.Ack();
  return text.str() + "acknowledged";
}

std::optional<std::string> PrinterModel::Setting(Exchange& x) {
  State& s = *state_;
  const int type = CodeType(x.code);
  if (type != 1 && type != 2) return std::nullopt;
  const std::string name = "setting " + CommandName(x.code);
  if (x.write) {
    s.settings[x.code] = x.Value();
    x.Ack();
    return name + " = " + std::to_string(x.Value()) + " -> acknowledged";
  }
  const auto it = s.settings.find(x.code);
  if (it == s.settings.end()) return std::nullopt;
  x.Answer(it->second);
  return name + " -> " + std::to_string(it->second);
}

std::string PrinterModel::SettingsBlock(Exchange& x) {
  State& s = *state_;
  if (!x.write) {
    x.Nak(kReturnRefused, 0);
    return "settings block read -> " + NakText(kReturnRefused, 0);
  }
  std::string text = "settings";
  std::map<std::uint16_t, std::uint32_t> values;
  std::map<std::uint16_t, std::string> texts;
  for (const auto& operand : x.operands) {
    if (operand.depth != 1 || operand.code == pc::kListEnd) continue;
    const int type = CodeType(operand.code);
    if (type == 1 || type == 2) {
      values[operand.code] = ValueOf(operand);
      text += " " + CommandName(operand.code) + "=" + std::to_string(ValueOf(operand));
    } else if (type == 7) {
      texts[operand.code] = std::string(operand.data.begin(), operand.data.end());
      text += " " + CommandName(operand.code) + "=\"" + texts[operand.code] + "\"";
    } else {
      text += " " + CommandName(operand.code) + " -> " + NakText(kReturnRefused, 0);
      x.Nak(kReturnRefused, 0);
      return text;
    }
  }
  if (const auto it = values.find(pc::kPrintheadType); it != values.end() && !PrintheadOfType(static_cast<int>(it->second))) {
    x.Nak(kReturnRefused, 0);
    return text + " -> unknown printhead, " + NakText(kReturnRefused, 0);
  }
  for (const auto& [code, value] : values) {
    if (code == pc::kPrintheadType) SetPrinthead(static_cast<int>(value));
    s.settings[code] = value;
  }
  for (const auto& [code, value] : texts) s.texts[code] = value;
  x.Ack();
  return text + " -> acknowledged";
}

std::string PrinterModel::Printhead(Exchange& x) {
  State& s = *state_;
  if (!x.write) {
    x.Answer(static_cast<std::uint32_t>(s.head.type));
    return "printhead type -> " + std::to_string(s.head.type);
  }
  const std::string text = "printhead type = " + std::to_string(x.Value()) + " -> ";
  if (x.Value() > 0xFFFF || !SetPrinthead(static_cast<int>(x.Value()))) {
    x.Nak(kReturnRefused, 0);
    return text + "unknown, " + NakText(kReturnRefused, 0);
  }
  x.Ack();
  return text + std::to_string(s.memory.WidthPixels()) + " pixels, acknowledged";
}

std::string PrinterModel::PrintMemory() {
  State& s = *state_;
  LabelPicture picture;
  picture.width = s.memory.WidthPixels();
  const auto length = s.settings.find(pc::kLayoutLength);
  std::uint64_t rows = s.memory.UsedRows();
  if (length != s.settings.end() && length->second > 0) {
    rows = static_cast<std::uint64_t>(length->second) * s.head.resolution / 10;
  }
  picture.height = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rows, 1, s.memory.CapacityRows()));
  picture.dotsPerMetre = s.head.resolution * 100;
  for (std::uint32_t row = 0; row < picture.height; ++row) picture.rows.push_back(s.memory.Row(row));
  return PrintPicture(std::move(picture));
}

std::string PrinterModel::PrintPicture(LabelPicture picture) {
  State& s = *state_;
  std::string text = "label " + std::to_string(s.labels.size() + 1) + " (" + std::to_string(picture.width) + "x" +
                     std::to_string(picture.height) + ")";
  if (!s.folder.empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "label-%06d.png", s.nextLabelNumber++);
    const std::string path = (std::filesystem::path(s.folder) / name).string();
    std::string error;
    if (WriteLabelPng(path, picture, &error)) {
      s.labelFiles.push_back(path);
      text += " " + std::string(name);
    } else {
      text += " not written: " + error;
    }
  }
  s.labels.push_back(std::move(picture));
  return text;
}

ScriptOutcome PrinterModel::Script(const std::string& command, const std::string& argument, std::string* why) {
  const auto bad = [&](const std::string& text) {
    if (why) *why = text;
    return ScriptOutcome::kBad;
  };
  std::lock_guard guard(lock_);
  State& s = *state_;
  if (command == "fault") {
    const auto line = ParseFaultLine(argument, why);
    if (!line) return ScriptOutcome::kBad;
    switch (line->kind) {
      case FaultLine::Kind::kAdd: s.faults.Add(line->fault); break;
      case FaultLine::Kind::kPending: s.faults.SetPendingPolls(line->polls); break;
      case FaultLine::Kind::kOldVersion: core_.SetSoftwareVersion(kOldVersion); break;
      case FaultLine::Kind::kClear: s.faults.Clear(); break;
    }
    return ScriptOutcome::kApplied;
  }
  if (command == "printhead") {
    const auto type = Number(argument, 0xFFFF);
    if (!type || !SetPrinthead(static_cast<int>(*type))) return bad("expected a printhead type");
  } else if (command == "memory-rows") {
    const auto rows = Number(argument, 10000000);
    if (!rows || *rows == 0) return bad("expected a number of rows");
    s.options.memoryRows = *rows;
    s.memory.Resize(s.memory.WidthPixels(), *rows);
  } else if (command == "prefix-set") {
    if (argument != "0" && argument != "1") return bad("expected 0 or 1");
    s.options.prefixSet = argument == "1" ? 1 : 0;
  } else if (command == "status") {
    const auto status = Number(argument, UINT32_MAX);
    if (!status) return bad("expected a status");
    s.status = *status;
  } else if (command == "setting") {
    std::istringstream in(argument);
    std::string name, value, rest;
    in >> name >> value >> rest;
    const auto code = ParseCommand(name);
    const auto number = Number(value, UINT32_MAX);
    if (!code || !number || !rest.empty() || (CodeType(*code) != 1 && CodeType(*code) != 2)) {
      return bad("expected a 2- or 4-byte setting and its value");
    }
    if (*code == pc::kPrintheadType) {
      if (!SetPrinthead(static_cast<int>(*number))) return bad("expected a printhead type");
    } else {
      s.settings[*code] = *number;
    }
  } else {
    return ScriptOutcome::kNotMine;
  }
  return ScriptOutcome::kApplied;
}

std::uint32_t PrinterModel::LockHandle() const {
  std::lock_guard guard(lock_);
  return state_->lockHandle;
}

PixelMemory PrinterModel::Memory() const {
  std::lock_guard guard(lock_);
  return state_->memory;
}

int PrinterModel::LabelsPrinted() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(state_->labels.size());
}

std::vector<LabelPicture> PrinterModel::Labels() const {
  std::lock_guard guard(lock_);
  return state_->labels;
}

std::vector<std::string> PrinterModel::LabelFiles() const {
  std::lock_guard guard(lock_);
  return state_->labelFiles;
}

std::vector<std::string> PrinterModel::Record() const {
  std::lock_guard guard(lock_);
  return state_->record;
}

std::optional<std::uint32_t> PrinterModel::Setting(std::uint16_t code) const {
  std::lock_guard guard(lock_);
  const auto it = state_->settings.find(code);
  if (it == state_->settings.end()) return std::nullopt;
  return it->second;
}

}  // namespace sim
