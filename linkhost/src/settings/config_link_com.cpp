// The serial link settings (see config_link_com.h).
#include "settings/config_link_com.h"

#include "settings/config_files.h"
#include "platform/text.h"

namespace {

// The key of the parity setting, spelled with the Windows-1252 byte of "ä".
constexpr const char* kParitaetKey = "Parit\xE4t";

// A character key keeps the low 8 bits of its integer.
BYTE ReadChar(const char* section, const char* key, BYTE current, const std::string& file) {
  // 300 in the file becomes 44, and -1 becomes 255.
  return static_cast<BYTE>(TavoProfileInt(section, key, current, file) & 0xFF);
}

}  // namespace

// Read and StoreBaudrate both take the section name from here, so a stored rate lands where the
// next Read for that port looks.
std::string CTavoConfigLinkCom::SectionName(INT nummer) { return platform::format("COM%d", nummer); }

void CTavoConfigLinkCom::Read() {
  std::string devFile;
  if (!ReadBase(devFile)) return;
  // A port of 1 or more, from SetNummer or an earlier Read, stays: a `nummer` changed in the file
  // is then ignored by this object. A value below 1 is looked up again on the next Read.
  if (nummer_ < 1) nummer_ = TavoProfileInt(deviceName_.c_str(), "nummer", nummer_, devFile);

  // The port number must be settled before this line, as it selects the section for all keys
  // below. The string needs a named variable because `section` points into it.
  const std::string sectionName = SectionName(nummer_);
  const char* section = sectionName.c_str();
  // The link file is taken from the device file's folder, so the folder is looked up just once per
  // Read.
  const std::string file = ReplaceFileName(devFile, kTavoLinkFileName);
  baudrate_ = TavoProfileInt(section, "Baudrate", baudrate_, file);
  paritaet_ = TavoProfileInt(section, kParitaetKey, paritaet_, file);
  stopbits_ = TavoProfileInt(section, "Stopbits", stopbits_, file);
  datenbits_ = TavoProfileInt(section, "Datenbits", datenbits_, file);
  dialog_ = TavoProfileInt(section, "Dialog", dialog_, file);
  lrc_ = TavoProfileFlag(section, "Lrc", lrc_, file);
  // The converter keeps its low byte taken as signed: 257 reads as 1, 129 as -127.
  konverter_ = static_cast<signed char>(TavoProfileInt(section, "Konverter", konverter_, file) & 0xFF);
  blockanfangszeichen_ = ReadChar(section, "Blockanfangszeichen", blockanfangszeichen_, file);
  blockendezeichen_ = ReadChar(section, "Blockendezeichen", blockendezeichen_, file);
  trennzeichen_ = ReadChar(section, "Trennzeichen", trennzeichen_, file);
  positiveQuittung_ = ReadChar(section, "PositiveQuittung", positiveQuittung_, file);
  negativeQuittung_ = ReadChar(section, "NegativeQuittung", negativeQuittung_, file);
  aufforderungszeichen_ = ReadChar(section, "Aufforderungszeichen", aufforderungszeichen_, file);
}

void CTavoConfigLinkCom::StoreBaudrate(INT baudrate) const {
  const auto devFile = TavoConfigFilePath(kTavoDeviceFileName);
  if (!devFile) return;
  // nummer_ chooses the section, so the port must already be set by Read or SetNummer; with the
  // initial -1 the rate would go to "COM-1". The profile function takes text, hence the
  // formatting.
  TavoProfileWrite(SectionName(nummer_).c_str(), "Baudrate", platform::format("%d", baudrate),
                   ReplaceFileName(*devFile, kTavoLinkFileName));
}
