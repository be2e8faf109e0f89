// The simulated printer: set-up, the output folder, the dispatch of each request
// with its faults, the record and what tests read (see printer_model.h).
#include "sim/printer_model.h"

#include <cstdio>
#include <filesystem>

#include "printer_model_state.h"
#include "sim/command_names.h"
#include "sim/label_files.h"

namespace sim {

namespace pc = printer_code;

// Gives eight digits with leading zeros, so 255 becomes 0x000000FF.
std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Unlike ParseNumber it takes decimal digits alone. Ten digits at most fit easily in 64 bits, so
// one comparison with max at the end is enough.
std::optional<std::uint32_t> DecimalNumber(const std::string& text, std::uint32_t max) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > max) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::string NakText(std::uint16_t returnCode, std::uint16_t debugCode) {
  char text[80];
  std::snprintf(text, sizeof text, "negative acknowledgement return %u debug 0x%04X", returnCode, debugCode);
  return text;
}

namespace {

// Handle records these codes and leaves them to the core, before any fault is looked up.
bool IsAcknowledgementCode(std::uint16_t code) { return code == kCodeAck || code == 0x3103 || code == 0x310F; }

}  // namespace

// The options are stored before SetPrinthead, which sizes the memory from them. Both handlers
// capture this, so the model has to outlive their use by the core.
PrinterModel::PrinterModel(DeviceCore& core, PrinterOptions options) : core_(core), state_(std::make_unique<State>()) {
  state_->options = options;
  // Handle 0 means "not locked" throughout the model, so a first handle of 0 is replaced by 1.
  state_->nextHandle = options.firstLockHandle ? options.firstLockHandle : 1;
  // An unknown type changes nothing in SetPrinthead, so the default type is then set to give the
  // model a head and a memory.
  if (!SetPrinthead(options.printheadType)) SetPrinthead(PrinterOptions{}.printheadType);
  core_.SetSoftwareVersion(options.version);
  core_.AddHandler([this](const Bytes& request, std::vector<Bytes>* replies) { return Handle(request, replies); });
  core_.AddScriptHandler([this](const std::string& command, const std::string& argument, std::string* why) {
    return Script(command, argument, why);
  });
  // No error pointer is passed, so a failure here is silent: the folder stays unset and
  // PrintPicture keeps labels in memory.
  if (!options.outputFolder.empty()) SetOutputFolder(options.outputFolder, nullptr);
}

// Defined here, where State is a complete type, as unique_ptr needs in order to delete it.
PrinterModel::~PrinterModel() = default;

// Returns false with the reason in *error, which may be null. The folder name is stored last, once
// the record could be opened.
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
  s.nextLabelNumber = NextLabelNumber(folder);
  // A stream that is still open cannot be opened again. Closing one that was not open sets its
  // fail bit, but a successful open clears it, so the test below shows the result of the open.
  s.recordFile.close();
  s.recordFile.open(std::filesystem::path(folder) / "commands.txt", std::ios::app);
  if (!s.recordFile) {
    if (error) *error = "cannot write the record in " + folder;
    return false;
  }
  s.folder = folder;
  return true;
}

// Takes no lock itself; during a request Handle already holds it. An unknown type returns false
// before anything is changed. Otherwise head, memory width and the stored setting change together,
// so that reads of each agree.
bool PrinterModel::SetPrinthead(int type) {
  const auto head = PrintheadOfType(type);
  if (!head) return false;
  State& s = *state_;
  s.head = *head;
  s.memory.Resize(head->Pixels(), s.options.memoryRows);
  s.settings[pc::kPrintheadType] = static_cast<std::uint32_t>(type);
  return true;
}

// Adds the line in memory and, when a record file is open, also in the file, flushed so that it
// can be read after each request. The oldest line is dropped past the limit only while the file is
// open; without one they all stay in memory.
void PrinterModel::WriteRecord(const std::string& line) {
  State& s = *state_;
  s.record.push_back(line);
  if (s.recordFile.is_open()) {
    s.recordFile << line << '\n' << std::flush;
    if (s.record.size() > kRecordLinesKept) s.record.pop_front();
  }
}

// True means the model has dealt with the request, even if it added no reply; false leaves the
// answer to the core. The lock is held from here to the end, so the command methods called below
// work on State without locking.
bool PrinterModel::Handle(const Bytes& request, std::vector<Bytes>* replies) {
  const auto code = CommandOf(request);
  if (!code) return false;
  std::lock_guard guard(lock_);
  State& s = *state_;
  Exchange x{request, replies, *code, IsWrite(request), request[3], request[2], {}};
  // The result is kept rather than acted on at once, because acknowledgements and faults come
  // before the test for a malformed request.
  const bool wellFormed = WalkOperands(request, &x.operands);
  char head[16];
  std::snprintf(head, sizeof head, "%04X ", x.code);
  const std::string line = head + CommandName(x.code) + " ";
  // Handled ahead of the faults so that an acknowledgement does not use up a fault meant for a
  // request.
  if (IsAcknowledgementCode(x.code)) {
    WriteRecord(line + "acknowledgement of " + (x.operands.empty() ? "?" : CommandName(static_cast<std::uint16_t>(x.Value()))));
    return false;
  }
  // A fault replaces the command's work completely: nothing is stored, locked or printed. It also
  // applies to malformed requests, since they are tested later.
  if (const auto fault = s.faults.TakeFor(x.code)) {
    const std::string what = x.write ? "write" : "read";
    if (fault->kind == FaultKind::kTimeout) {
      WriteRecord(line + what + " -> no answer (fault)");
    } else {
      x.Nak(fault->returnCode, fault->debugCode);
      WriteRecord(line + what + " -> " + NakText(fault->returnCode, fault->debugCode) + " (fault)");
    }
    // For a timeout this returns true with no reply added, which keeps the core from giving its
    // default answer.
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
    // A write to one of these codes is stored like other settings. The dereference relies on the
    // code having type 1 or 2, for which a write in Setting returns text.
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
      // The core answers with its own version; the text here only goes into the record.
      handled = false;
      text = "version -> " + core_.GetSoftwareVersion();
      break;
    default:
      // Setting gives nothing for codes of other types and for reads of a value not stored yet,
      // and those fall through to the core.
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

std::uint32_t PrinterModel::LockHandle() const {
  std::lock_guard guard(lock_);
  return state_->lockHandle;
}

// Returns a copy made under the lock, so a test can examine it while further requests change the
// memory.
PixelMemory PrinterModel::Memory() const {
  std::lock_guard guard(lock_);
  return state_->memory;
}

int PrinterModel::LabelsPrinted() const {
  std::lock_guard guard(lock_);
  return state_->labelsPrinted;
}

// Holds only labels printed while no output folder was set; the others are found through
// LabelFiles.
std::vector<LabelPicture> PrinterModel::Labels() const {
  std::lock_guard guard(lock_);
  return state_->labels;
}

std::vector<std::string> PrinterModel::LabelFiles() const {
  std::lock_guard guard(lock_);
  return state_->labelFiles.Copy();
}

std::vector<std::string> PrinterModel::Record() const {
  std::lock_guard guard(lock_);
  return {state_->record.begin(), state_->record.end()};
}

// Gives nothing for a code without a stored value, unlike a stored 0.
std::optional<std::uint32_t> PrinterModel::Setting(std::uint16_t code) const {
  std::lock_guard guard(lock_);
  const auto it = state_->settings.find(code);
  if (it == state_->settings.end()) return std::nullopt;
  return it->second;
}

}  // namespace sim
