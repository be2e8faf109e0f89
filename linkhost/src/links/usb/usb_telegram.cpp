// Expected length, identification request and answer of the USB link (see
// usb_telegram.h).
#include "links/usb/usb_telegram.h"

#include "platform/text.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"
#include "tavo_tel_codes.h"

std::optional<size_t> UsbExpectedLength(const BYTE* bytes, size_t count) {
  if (count < 2) return std::nullopt;
  const size_t header = (bytes[0] & 0x80) ? 4 : 2;
  if (count <= header) return std::nullopt;
  const int type = bytes[header] & 0x07;
  size_t command = 0;
  switch (bytes[1]) {
    case 'q': if (type != 0) return std::nullopt; command = 2; break;
    case 'w': if (type != 1) return std::nullopt; command = 4; break;
    case 'l': if (type != 2) return std::nullopt; command = 6; break;
    case 'e': if (type != 3) return std::nullopt; command = 8; break;
    case 'Q':
    case 'T': {
      if (type != 6 && type != 7) return std::nullopt;
      if (count < header + 4) return std::nullopt;
      const size_t length = size_t(bytes[header + 2]) << 8 | bytes[header + 3];
      command = 4 + length + ((bytes[1] == 'T' && (length & 1)) ? 1 : 0);
      if (header + command > TAVO_USB_BLOCK_SIZE) return std::nullopt;
      break;
    }
    default: return std::nullopt;
  }
  return header + command;
}

CTavoTel* UsbCreateIdentificationRequest(BYTE ownAddress, BYTE busAddress) {
  CTavoTel* tel = TavoCreateTel(0, 200);
  if (!tel) return nullptr;
  tel->PutTCom(TAVO_CMD_USB_IDENTIFICATION, "X", 0);
  tel->PrepareToSend(ownAddress, busAddress);
  return tel;
}

bool UsbReadIdentification(const BYTE* bytes, size_t count, std::string* text) {
  // Header, code and the block's length field must have come.
  if (count < 8) return false;
  const WORD code = WORD(bytes[4] << 8 | bytes[5]);
  if (code != TAVO_CMD_USB_IDENTIFICATION) return false;
  const size_t length = size_t(bytes[6]) << 8 | bytes[7];
  if (8 + length > count) {
    TavoLogAt(platform::format("UsbReadIdentification(): text of %u bytes in an answer of %u bytes",
                                   static_cast<unsigned>(length), static_cast<unsigned>(count)), TAVO_LOG_ERROR, false, nullptr);
    return false;
  }
  CTavoTel* tel = TavoCreateTel(1, static_cast<WORD>(count));
  if (!tel) return false;
  bool ok = tel->SetContent(bytes, count);
  if (ok) {
    tel->SetDataLength(static_cast<WORD>(count));
    tel->SetReadOffset(6);
    char buffer[TAVO_USB_IDENTIFICATION_MAX + 1] = {};
    tel->GetTxt(buffer, sizeof buffer);
    *text = buffer;
  }
  TavoFreeTel(tel);
  return ok;
}
