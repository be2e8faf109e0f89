// LumoDevice and the printer definition file: the labelling-machine options and
// the printer settings sent as registry commands, in one block or one by one.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "device/lumo_device.h"
#include "device/printer_definition_file.h"
#include "platform/files.h"
#include "platform/text.h"
#include "settings/general_settings.h"
#include "settings/monitor_paths.h"
#include "tavo_tel.h"

namespace {

constexpr const char* kModule = "lumodevice";

// Texts for the log, in its code page.
std::string narrow(std::u16string_view text) { return platform::utf16_to_cp1252(text); }

// The characters' low bytes.
std::string lowBytes(std::u16string_view text) {
  std::string out;
  // Texts of a file without a byte-order mark get back the bytes they were read from; a character
  // above FF keeps its low half only, so U+20AC becomes AC.
  for (char16_t c : text) out.push_back(static_cast<char>(c & 0xFF));
  return out;
}

// An integer parse that stops at the first character that is not a digit.
LONG leadingInteger(std::string_view text) { return static_cast<LONG>(std::strtol(std::string(text).c_str(), nullptr, 10)); }

// Empty items between bars are kept, so positions hold, but a final bar adds none: "5||7|" gives
// "5", "" and "7". An empty list gives no items.
std::vector<std::u16string> splitList(std::u16string_view list) {
  std::vector<std::u16string> items;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t bar = list.find(u'|', start);
    if (bar == std::u16string_view::npos) bar = list.size();
    items.emplace_back(list.substr(start, bar - start));
    start = bar + 1;
  }
  return items;
}

std::u16string joinList(const std::vector<std::u16string>& items) {
  std::u16string list;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) list += u'|';
    list += items[i];
  }
  return list;
}

bool isListMarker(std::u16string_view command) {
  return platform::equals_nocase(command, u"LV01") || platform::equals_nocase(command, u"LX02");
}

}  // namespace

// The options of the printer definition file by the key they begin with.
bool LumoDevice::setOption(std::string_view key, std::string_view value) {
  static const std::pair<const char*, LONG LumoDevice::*> kOptions[] = {
      {"CONFIG_AUTOMATENABLAUF_ENABLED", &LumoDevice::automat_},
      {"CONFIG_REMOTE_BETRIEBSART", &LumoDevice::remoteMode_},
      {"CONFIG_MIREXP_LABELLING_POS", &LumoDevice::labellingPos_},
      {"CONFIG_LAYOUT_NR", &LumoDevice::layoutNr_},
      {"CONFIG_LOGO_NR", &LumoDevice::logoNr_}};
  for (const auto& [prefix, field] : kOptions) {
    // A matching beginning is enough, so a key may go on after the option's name. The result true
    // tells SendRegistryCommands that the line is no command.
    if (key.starts_with(prefix)) {
      this->*field = leadingInteger(value);
      return true;
    }
  }
  return false;
}

// Fills the content and returns 0, or logs and returns LUMO_RC_FAILURE. FE FF must be refused
// here: it is the one case in which definitionFileLines returns nothing, and the callers
// dereference its result without checking it.
int LumoDevice::openDefinitionFile(std::u16string_view printerName, std::string* content) {
  char path[1024];
  if (!GetPrinterCfgFile(printerName, path, sizeof path, false)) {
    log(kModule, LOG_ERROR, "GetPrinterCfgFile() failed!");
    return LUMO_RC_FAILURE;
  }
  if (!platform::read_whole_file(std::string(path), content) || content->starts_with("\xFE\xFF")) {
    log(kModule, LOG_ERROR, "Can't open printer definition file '%s'!", path);
    return LUMO_RC_FAILURE;
  }
  return 0;
}

int LumoDevice::readConfAutomatenablauf(std::u16string_view printerName) {
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  log(kModule, LOG_DEBUG, "LumoDevice::readConfAutomatenablauf(\"%s\")", narrow(printerName).c_str());
  std::string content;
  if (int rc = openDefinitionFile(printerName, &content); rc != 0) return rc;
  const auto lines = definitionFileLines(content);
  // Cleared first so that a file without this option reads as 0; the other option fields keep
  // their earlier values when their keys are absent.
  automat_ = 0;
  for (const std::u16string& line : *lines) {
    std::u16string_view key, value;
    if (splitDefinitionLine(line, &key, &value)) setOption(lowBytes(key), lowBytes(value));
  }
  return 0;
}

int LumoDevice::SendRegistryCommands(std::u16string_view printerName, int blockMode) {
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  log(kModule, LOG_DEBUG, "LumoDevice::SendRegistryCommands(\"%s\", %u)", narrow(printerName).c_str(),
      static_cast<unsigned>(blockMode));
  BYTE id[256];
  bool openFailed = true;
  DWORD rc = printerData_ ? printerData_->readPrinterData(printerName, u"OrvantaID", id, sizeof id, &openFailed)
                          : DWORD(ERROR_INVALID_HANDLE);
  if (rc != 0) {
    if (openFailed) {
      log(kModule, LOG_ERROR, "OpenPrinter() failed with rc=%d", static_cast<int>(rc));
    } else {
      log(kModule, LOG_ERROR, "GetPrinterData (%s) failed with rc=%d", "OrvantaID", static_cast<int>(rc));
    }
    return LUMO_RC_FAILURE;
  }
  std::string content;
  if (int r = openDefinitionFile(printerName, &content); r != 0) return r;

  const auto lines = definitionFileLines(content);
  std::vector<std::u16string> commands, values;
  int result = 0;
  for (const std::u16string& line : *lines) {
    // LV01 goes in before the line is examined, so a file of nothing but ";" lines still yields a
    // block of LV01 and LX02.
    if (blockMode && commands.empty()) commands.emplace_back(u"LV01");
    std::u16string_view key, value;
    if (!splitDefinitionLine(line, &key, &value)) continue;
    const std::string narrowKey = lowBytes(key);
    // Options go into the object's fields, not to the printer. They are all read when the loop
    // ends, so the choice of GW15 below does not depend on their place in the file.
    if (setOption(narrowKey, lowBytes(value))) continue;
    std::u16string name(key.substr(0, 4));
    // EL0D and EL10 are not sent from the file, and a one-letter key has no type letter for the
    // switch.
    if (name.empty() || name == u"EL0D" || name == u"EL10" || name.size() < 2) continue;
    std::u16string text;
    // The second letter gives the value's type and must be a capital here, although sendCommand
    // takes either case. Letters not listed drop the line without a log entry.
    switch (name[1]) {
      case u'D':
      case u'L':
      case u'W': {
        // Halves away from zero; values beyond 32 bits are held at the limit.
        double number = std::round(std::strtod(lowBytes(value).c_str(), nullptr));
        // NaN passes both limit checks, since its comparisons are false, and converting it to an
        // integer is undefined; hence the 0. Ordinary text such as "12.5" has become 13 by now,
        // "-2.5" has become -3.
        if (std::isnan(number)) number = 0;
        if (number < -2147483648.0) number = -2147483648.0;
        if (number > 4294967295.0) number = 4294967295.0;
        text = platform::utf8_to_utf16(std::to_string(static_cast<long long>(number)));
        break;
      }
      case u'T':
      case u'X': text = std::u16string(value); break;
      case u'V': log(kModule, LOG_WARNING, "No Block commands allowed in the registry!!!"); continue;
      default: continue;
    }
    if (blockMode) {
      commands.push_back(name);
      values.push_back(text);
    } else {
      log(kModule, LOG_DEBUG, "sending command: %s data: %s", narrow(name).c_str(), narrow(text).c_str());
      result = sendCommand(name, text);
    }
  }
  if (!blockMode) return result;  // the labelling machine's mode is sent with the block only
  // Reached with an empty list only when the file has no lines at all; configBlockOk_ then keeps
  // its earlier value.
  if (commands.empty()) return 0;
  // Mode 0 sends GW15 with 5, mode 1 with 4, and mode 2 adds nothing. It has to come before LX02,
  // which ends the list.
  if (automat_ != 0 && remoteMode_ != 2) {
    commands.emplace_back(u"GW15");
    if (remoteMode_ == 0) values.emplace_back(u"5");
    if (remoteMode_ == 1) values.emplace_back(u"4");
  }
  commands.emplace_back(u"LX02");
  const std::u16string commandList = joinList(commands), valueList = joinList(values);
  log(kModule, LOG_DEBUG, "sending block command: %s data: %s", narrow(commandList).c_str(),
      narrow(valueList).c_str());
  result = sendCommand(commandList, valueList);
  // Set by a block alone; sending one by one has returned above and leaves the flag as it was.
  configBlockOk_ = result == 0;
  return result;
}

// Gives the top four bits of a telegram code; sendCommand adds the type bits and the two hex
// digits. GW15 becomes 0x0000 | 0x100 | 0x15 = 0x0115. Small and capital letters count alike, and
// an unlisted letter shares 0x0000 with G.
WORD LumoDevice::commandClassOf(std::u16string_view name) {
  if (name.empty()) return 0;
  switch (name[0] & ~0x20) {
    case u'A': return 0x1000;
    case u'D': return 0x5000;
    case u'E': return 0x6000;
    case u'G': return 0x0000;
    case u'L': return 0x4000;
    case u'M': return 0xD000;
    case u'P': return 0x3000;
    case u'S': return 0x7000;
    case u'V': return 0xB000;
    case u'W': return 0x8000;
    case u'X': return 0xA000;
    default: return 0x0000;
  }
}

void LumoDevice::appendListItem(std::u16string* list, const char16_t* entry) {
  // A null pointer leaves the list unchanged. An empty entry still adds its bar when the list has
  // content.
  if (!list || !entry) return;
  if (!list->empty()) *list += u'|';
  *list += entry;
}

int LumoDevice::sendCommand(std::u16string_view commandList, std::u16string_view valueList) {
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  log(kModule, LOG_DEBUG, "LumoDevice::sendCommand()");
  if (commandList.starts_with(u"?")) {
    log(kModule, LOG_ERROR, "Can't send a read command!");
    return LUMO_RC_FAILURE;
  }
  if (commandList.starts_with(u"!")) commandList.remove_prefix(1);
  const std::vector<std::u16string> commands = splitList(commandList), values = splitList(valueList);
  log(kModule, LOG_DEBUG, "Allocating new telegram...");
  int maxSize = getTelMaxSize();
  // A maximum of 1500 becomes 1400, while 1000 stays 1000.
  if (maxSize > 1000) maxSize -= 100;
  log(kModule, LOG_DEBUG, "telMaxSize=%d", maxSize);

  // Every command takes one value in list order, except the list's begin and end
  // (LV01, LX02), so a command that sends none still keeps the later ones aligned.
  struct Operand {
    WORD code;
    char kind;  // 'L', 'W', 'T', 'V' begin, 'X' end
    std::string value;
  };
  std::vector<Operand> operands;
  std::size_t next = 0;
  std::size_t needed = 0;
  for (const std::u16string& command : commands) {
    // Type 0 marks a name without a type letter. It is ignored before the substr(2, 2) below,
    // which would throw for a name of one character.
    const char16_t type = command.size() >= 2 ? static_cast<char16_t>(command[1] & ~0x20) : 0;
    if (isListMarker(command)) {
      const bool begin = (command[1] & ~0x20) == u'V';
      operands.push_back({begin ? TAVO_CODE_SEQUENCE : TAVO_CODE_LIST_END, begin ? 'V' : 'X', {}});
      needed += begin ? 4 : 2;
      continue;
    }
    const bool hasValue = next < values.size();
    const std::string value = hasValue ? lowBytes(values[next]) : std::string();
    // The value is used up even if its command is then ignored: with GD07|GW15 and 3|5, GD07 is
    // left out and GW15 still gets 5.
    if (hasValue) ++next;
    if (type != u'L' && type != u'W' && type != u'T') {
      log(kModule, LOG_WARNING, "Ignoring command: %s", narrow(command).c_str());
      continue;
    }
    if (!hasValue) {
      log(kModule, LOG_ERROR, "Parameter mismatch! Too few parameters...");
      continue;
    }
    const WORD digits = static_cast<WORD>(std::strtoul(narrow(command.substr(2, 2)).c_str(), nullptr, 16));
    const WORD typeBits = type == u'L' ? 0x200 : type == u'W' ? 0x100 : 0x700;
    operands.push_back({static_cast<WORD>(digits | typeBits | commandClassOf(command)), static_cast<char>(type), value});
    // Two bytes of code are followed by four for L or two for W. Text counts four plus its length
    // made even: "ABC" needs 4 + 3 + 1 = 8.
    needed += type == u'L' ? 6 : type == u'W' ? 4 : 4 + value.size() + (value.size() & 1);
  }
  // The telegram is sized from its content; a block the server cannot carry is
  // refused as a whole, so the caller sends the settings one by one instead of
  // having part of them acknowledged.
  const std::size_t limit = std::max<std::size_t>(200, maxSize > 0 ? static_cast<std::size_t>(maxSize) : 0);
  // A maximum below 200, also zero or negative, counts as 200. LV01, GW15 and LX02 together need 4
  // + 4 + 2 = 10.
  if (needed > limit) {
    log(kModule, LOG_ERROR, "Commands need %zu bytes, more than one telegram holds (%zu)!", needed, limit);
    return LUMO_RC_FAILURE;
  }
  // The writers keep room beyond the last operand: a few bytes of slack.
  TelPtr tel = newTelegram(1, std::max<std::size_t>(200, needed + 16));
  if (!tel) return LUMO_RC_FAILURE;
  for (const Operand& op : operands) {
    WORD rc = 0;
    switch (op.kind) {
      case 'V': rc = tel->PutSequenceBegin(); break;
      case 'X': rc = tel->PutVComEnd(); break;
      case 'L': rc = tel->PutLCom(op.code, static_cast<DWORD>(std::strtol(op.value.c_str(), nullptr, 10))); break;
      case 'W':
        rc = tel->PutWCom(op.code, static_cast<WORD>(std::strtol(op.value.c_str(), nullptr, 10) & 0xFFFF));
        break;
      default: rc = tel->PutTCom(op.code, op.value.data(), static_cast<WORD>(op.value.size())); break;
    }
    // One refused operand gives up the whole list; nothing has been sent yet, so the printer gets
    // no part of it.
    if (rc != 0) {
      log(kModule, LOG_ERROR, "Can't add operand 0x%04x to the telegram (rc=%u)!", op.code, rc);
      return LUMO_RC_FAILURE;
    }
  }
  const DWORD t = getDeviceTimeout();
  TelPtr reply;
  int rc = exchange(std::move(tel), &reply, t, t);
  if (rc != 0) return rc;
  // ackResult has to read the reply before it is dropped; as an argument it is evaluated before
  // dropReply is entered.
  return dropReply(&reply, ackResult(reply.get(), nullptr, nullptr));
}
