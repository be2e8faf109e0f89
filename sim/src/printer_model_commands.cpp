// The simulated printer's status, lock, settings and printhead (see
// printer_model.h).
#include <map>

#include "printer_model_state.h"
#include "sim/command_names.h"

namespace sim {

namespace pc = printer_code;

// A pending poll overrides the stored status for one read and leaves it unchanged. The count is
// shared with MachinePoll, so either kind of poll uses it up.
std::string PrinterModel::Status(Exchange& x) {
  State& s = *state_;
  const std::uint32_t status = s.faults.TakePendingPoll() ? kStatusLabelPending : s.status;
  x.Answer(status);
  return "status -> " + std::to_string(status);
}

// Refusal is an ordinary answer with handle 0, not a negative acknowledgement. The fault is tested
// first, so it is used up even when the printer is locked already.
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
  // After handle 0xFFFFFFFF the counter wraps to 0, which would read as unlocked, so it goes on at
  // 1.
  if (s.nextHandle == 0) s.nextHandle = 1;
  x.Answer(s.lockHandle);
  return "lock -> handle " + Hex32(s.lockHandle);
}

// Unlock, print and clear share one check: the printer must be locked and the handle must be the
// current one. Only unlock releases the lock; after a print or a clear the same handle still
// works.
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
    // The text may report that the label file was not written, but the request is acknowledged all
    // the same.
    done = PrintMemory();
  }
  x.Ack();
  return text + done;
}

// Returns nothing, and adds no reply, when the core should answer instead. A write of a type 1 or
// 2 code takes whatever value comes, without a range check.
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

// Works in two passes: the operands are first gathered in maps and checked, then applied. A block
// refused for one bad operand therefore changes no setting.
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
    // Only the top level of the list holds settings; nested operands and the end mark are skipped.
    if (operand.depth != 1 || operand.code == pc::kListEnd) continue;
    const int type = CodeType(operand.code);
    if (type == 1 || type == 2) {
      // A code that occurs twice keeps its last value, though the record text shows both.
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
    // Storing the number alone would leave the head and the memory width at the old type.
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
  // The range test comes before the conversion to int, so a value such as 0xFFFFFFFF is refused
  // instead of turning negative.
  if (x.Value() > 0xFFFF || !SetPrinthead(static_cast<int>(x.Value()))) {
    x.Nak(kReturnRefused, 0);
    return text + "unknown, " + NakText(kReturnRefused, 0);
  }
  x.Ack();
  return text + std::to_string(s.memory.WidthPixels()) + " pixels, acknowledged";
}

}  // namespace sim
