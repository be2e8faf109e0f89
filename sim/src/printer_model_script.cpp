// The simulated printer's script lines (see printer_model.h and printer_faults.h).
#include <sstream>

#include "printer_model_state.h"
#include "sim/command_names.h"

namespace sim {

namespace pc = printer_code;

// Applies one script line to the simulated printer: with lock_ held it matches the command word,
// parses the argument and then changes the state or the core. An argument that does not parse
// gives kBad, with the reason in why when the caller passed one. A command word without a branch
// here gives kNotMine, which lets the caller tell a foreign line from a faulty one.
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
    const auto type = DecimalNumber(argument, 0xFFFF);
    if (!type || !SetPrinthead(static_cast<int>(*type))) return bad("expected a printhead type");
  } else if (command == "memory-rows") {
    const auto rows = DecimalNumber(argument, 10000000);
    if (!rows || *rows == 0) return bad("expected a number of rows");
    s.options.memoryRows = *rows;
    // The width is passed back as it is, so only the number of rows changes, to the same value as
    // options.memoryRows.
    s.memory.Resize(s.memory.WidthPixels(), *rows);
  } else if (command == "prefix-set") {
    if (argument != "0" && argument != "1") return bad("expected 0 or 1");
    s.options.prefixSet = argument == "1" ? 1 : 0;
  } else if (command == "status") {
    const auto status = DecimalNumber(argument, UINT32_MAX);
    if (!status) return bad("expected a status");
    s.status = *status;
  } else if (command == "setting") {
    std::istringstream in(argument);
    // rest catches a third word, so a name followed by "5 6" is refused instead of being read as
    // 5.
    std::string name, value, rest;
    in >> name >> value >> rest;
    const auto code = ParseCommand(name);
    const auto number = DecimalNumber(value, UINT32_MAX);
    if (!code || !number || !rest.empty() || (CodeType(*code) != 1 && CodeType(*code) != 2)) {
      return bad("expected a 2- or 4-byte setting and its value");
    }
    // The printhead type does not go into the settings map here: SetPrinthead must first accept
    // the number.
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

}  // namespace sim
