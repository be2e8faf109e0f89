// The simulated printer's state and one request's exchange, shared by the
// files that implement PrinterModel (printer_model*.cpp). Private to sim.
#pragma once
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/printer_model.h"
#include "sim/printhead_types.h"
#include "sim/telegram_bytes.h"

namespace sim {

// Command codes the printer model answers.
namespace printer_code {
inline constexpr std::uint16_t kStatus = 0x3203;          // PL03
inline constexpr std::uint16_t kLock = 0xA204;            // XL04
inline constexpr std::uint16_t kUnlock = 0xA205;          // XL05
inline constexpr std::uint16_t kPrintLabel = 0xA206;      // XL06
inline constexpr std::uint16_t kClearMemory = 0xA207;     // XL07
inline constexpr std::uint16_t kPixelBlock = 0x6618;      // EV18
inline constexpr std::uint16_t kBlockHandle = 0x621C;     // EL1C
inline constexpr std::uint16_t kPixelsPerRow = 0x6210;    // EL10
inline constexpr std::uint16_t kResolution = 0x610D;      // EW0D
inline constexpr std::uint16_t kFirstRow = 0x621B;        // EL1B
inline constexpr std::uint16_t kCompression = 0x6110;     // EW10
inline constexpr std::uint16_t kData = 0x6700;            // ET00
inline constexpr std::uint16_t kSettingsBlock = 0x4601;   // LV01
inline constexpr std::uint16_t kListEnd = 0x4002;         // LX02
// The negative acknowledgement: a list of the return code, the refused request's
// code and the debug code.
inline constexpr std::uint16_t kNegativeAck = 0x4600;
inline constexpr std::uint16_t kNakReturn = 0x4101;
inline constexpr std::uint16_t kNakCommand = 0x4102;
inline constexpr std::uint16_t kNakDebug = 0x4103;
inline constexpr std::uint16_t kPrintheadType = 0x017F;   // GW7F
inline constexpr std::uint16_t kLayoutLength = 0x02C6;    // GLC6
inline constexpr std::uint16_t kVersion = 0x970C;         // WT0C
// Labelling machine.
inline constexpr std::uint16_t kLogo = 0x6610;            // EV10
inline constexpr std::uint16_t kLogoFirst = 0x6614;       // EV14
inline constexpr std::uint16_t kLogoMiddle = 0x6615;      // EV15
inline constexpr std::uint16_t kLogoLast = 0x6616;        // EV16
inline constexpr std::uint16_t kLogoNumber = 0x6212;      // EL12
inline constexpr std::uint16_t kRows = 0x6211;            // EL11
inline constexpr std::uint16_t kPieceIndex = 0x610E;      // EW0E
inline constexpr std::uint16_t kLayout = 0x6600;          // EV00
inline constexpr std::uint16_t kLayoutNumber = 0x6200;    // EL00
inline constexpr std::uint16_t kLeft = 0x6201;            // EL01
inline constexpr std::uint16_t kTop = 0x6202;             // EL02
inline constexpr std::uint16_t kRight = 0x6203;           // EL03
inline constexpr std::uint16_t kBottom = 0x6204;          // EL04
inline constexpr std::uint16_t kField = 0x6607;           // EV07
inline constexpr std::uint16_t kFieldSource = 0x4102;     // LW02
inline constexpr std::uint16_t kPrintOrder = 0x3601;      // PV01
inline constexpr std::uint16_t kFirstLogo = 0x0224;       // GL24
inline constexpr std::uint16_t kSecondLogo = 0x0262;      // GL62
inline constexpr std::uint16_t kLayoutReference = 0x0117;  // GW17
inline constexpr std::uint16_t kLabellingPosition = 0x0214;  // GL14
inline constexpr std::uint16_t kLabelState = 0x3212;      // PL12
inline constexpr std::uint16_t kReadiness = 0x02D7;       // GLD7
}  // namespace printer_code

// A layout's number as the print order refers to it (GW17) is EL00 + 8160.
inline constexpr std::uint32_t kLayoutReferenceOffset = 8160;
// Machine answers.
inline constexpr std::uint32_t kLabelApplied = 0;       // PL12
inline constexpr std::uint32_t kLabelBusy = 1;          // PL12 while a label is pending
inline constexpr std::uint32_t kReadyForPosition = 2;   // GLD7
inline constexpr std::uint32_t kNotReady = 3;           // GLD7 while a label is pending

struct PrinterModel::Logo {
  std::uint32_t pixelsPerRow = 0;
  std::uint32_t rows = 0;
  std::uint16_t compression = 0;
  Bytes data;
  std::optional<PixelMemory> picture;  // once the last piece came
};

struct PrinterModel::Layout {
  struct Field {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint16_t source = 0;  // the print order's operand whose logo fills it
  };
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Field> fields;
};

struct PrinterModel::State {
  PrinterOptions options;
  PrintheadType head;
  PixelMemory memory{0, 0};
  PrinterFaults faults;
  std::uint32_t lockHandle = 0;
  std::uint32_t nextHandle = 0x1001;
  std::uint32_t status = 0;
  std::map<std::uint16_t, std::uint32_t> settings;
  std::map<std::uint16_t, std::string> texts;
  // With an output folder the pictures and the record go to files, and memory
  // keeps only the count, the newest files' names and the record's last lines, so
  // a printer that runs for many jobs does not grow.
  std::vector<LabelPicture> labels;
  int labelsPrinted = 0;
  KeptRecord<std::string> labelFiles{PrinterModel::kLabelFilesKept, SIZE_MAX};
  int nextLabelNumber = 1;
  std::deque<std::string> record;
  std::string folder;
  std::ofstream recordFile;
  // Labelling machine.
  std::map<std::uint32_t, Logo> logos;
  std::optional<std::uint32_t> logoInPieces;  // the logo whose pieces are coming
  std::uint32_t nextPiece = 0;
  std::map<std::uint32_t, Layout> layouts;    // by EL00
  std::optional<std::uint32_t> firstLogo, secondLogo, layoutNumber;  // the print order
};

struct PrinterModel::Exchange {
  const Bytes& request;
  std::vector<Bytes>* replies;
  std::uint16_t code = 0;
  bool write = false;
  std::uint8_t device = 0;  // the reply's sender: the request's receiver
  std::uint8_t server = 0;
  std::vector<Operand> operands;

  // The first operand with `code` at `depth`.
  const Operand* Find(std::uint16_t operandCode, int depth) const {
    for (const auto& operand : operands)
      if (operand.code == operandCode && operand.depth == depth) return &operand;
    return nullptr;
  }
  // The command's own value (depth 0).
  std::uint32_t Value() const { return operands.empty() ? 0 : ValueOf(operands.front()); }
  void Ack() { replies->push_back(TelegramBuilder(kCodeAck, device, server).Word(code).Build()); }
  void Nak(std::uint16_t returnCode, std::uint16_t debugCode) {
    using namespace printer_code;
    constexpr std::uint16_t kListLength = 3 * 4 + 2;  // three 2-byte operands and the end code
    replies->push_back(TelegramBuilder(kNegativeAck, device, server)
                           .Word(kListLength)
                           .Word(kNakReturn).Word(returnCode)
                           .Word(kNakCommand).Word(code)
                           .Word(kNakDebug).Word(debugCode)
                           .Word(kListEnd)
                           .Build());
  }
  // A value reply of the request's own code, 2 or 4 bytes as the code's type says.
  void Answer(std::uint32_t value) {
    TelegramBuilder reply(code, device, server);
    if (CodeType(code) == 2) reply.Word(static_cast<std::uint16_t>(value >> 16));
    reply.Word(static_cast<std::uint16_t>(value));
    replies->push_back(reply.Build());
  }
};

std::string Hex32(std::uint32_t value);
// A decimal number up to `max`; nothing for anything else.
std::optional<std::uint32_t> DecimalNumber(const std::string& text, std::uint32_t max);
std::string NakText(std::uint16_t returnCode, std::uint16_t debugCode);

}  // namespace sim
