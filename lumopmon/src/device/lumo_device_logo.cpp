// LumoDevice and the labelling machine: the page is stored as two logos with a
// layout placing them, then the machine is followed while it applies the copies.
#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "device/lumo_device.h"
#include "image/lumo_page_image.h"
#include "settings/general_settings.h"
#include "tavo_tel.h"

namespace {

// Stores a page on the labelling machine and follows it until the wanted copies are counted.
// writeLogo() drives it all: it flattens two block lists into logo data, sends them in pieces,
// writes a layout that stacks them, then starts or polls the machine label by label. The last job,
// the label count and the pending start live in the object, not in the call. A call that ended in
// LUMO_RC_REPEAT can therefore be made again with the same job id and resumes counting instead of
// storing the logos anew.
constexpr const char* kModule = "lumodevice";
// Bytes of logo data per telegram: 2500 bytes go as pieces of 1020, 1020 and 460.
constexpr std::size_t kLogoPiece = 1020;

constexpr WORD EV10 = 0x6610, EV14 = 0x6614, EV15 = 0x6615, EV16 = 0x6616, EL12 = 0x6212, EL10 = 0x6210,
               EL11 = 0x6211, EW10 = 0x6110, EW0E = 0x610E, ET01 = 0x6701, ET00 = 0x6700;
constexpr WORD PV01 = 0x3601, PW02 = 0x3102, PW00 = 0x3100, GW09 = 0x0109, GL24 = 0x0224, GL62 = 0x0262,
               GW17 = 0x0117;
constexpr WORD EV00 = 0x6600, EW0D = 0x610D, EL00 = 0x6200, EL01 = 0x6201, EL02 = 0x6202, EL03 = 0x6203,
               EL04 = 0x6204, EX00 = 0x6000, EV07 = 0x6607, LW02 = 0x4102, EW0A = 0x610A;
constexpr WORD GL14 = 0x0214, PL12 = 0x3212, GLD7 = 0x02D7;

// Operands written by hand, big-endian, as the telegram lays them out.
struct LayoutBytes {
  std::vector<BYTE> bytes = std::vector<BYTE>(4, 0);  // header, filled in when framed
  void put(WORD w) {
    bytes.push_back(static_cast<BYTE>(w >> 8));
    bytes.push_back(static_cast<BYTE>(w));
  }
  void code(WORD c) { put(c); }
  void word(WORD c, WORD v) {
    put(c);
    put(v);
  }
  void dword(WORD c, DWORD v) {
    put(c);
    put(static_cast<WORD>(v >> 16));
    put(static_cast<WORD>(v));
  }
  // The length is that of the text alone; an odd text gets a zero byte behind it that is not
  // counted, which keeps the next code at an even offset.
  void text(WORD c, std::string_view t) {
    put(c);
    put(static_cast<WORD>(t.size()));
    bytes.insert(bytes.end(), t.begin(), t.end());
    if (t.size() & 1) bytes.push_back(0);
  }
  // Opens a list; answers where its length goes.
  std::size_t begin(WORD c) {
    // An offset is handed out rather than a pointer, because the vector may move its bytes as it
    // grows.
    put(c);
    put(0);
    return bytes.size() - 2;
  }
  // Closes the list with 0x4002; its length counts every byte after the length field.
  void end(std::size_t at) {
    put(0x4002);
    // In writeLayout() an inner list has four dwords of 6 bytes, two words of 4 and the closing
    // code of 2, so its length is 34. Inner lists have to be closed before the outer one, whose
    // length includes them.
    const std::size_t length = bytes.size() - at - 2;
    bytes[at] = static_cast<BYTE>(length >> 8);
    bytes[at + 1] = static_cast<BYTE>(length);
  }
};

void sleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The logo bytes of a block list. Uncompressed, rows missing between blocks are
// filled with zero rows as long as the next block (rounded up to even), and
// *rows becomes the first row of the last block.
std::vector<BYTE> logoData(const LumoPageImage& list, bool compress, unsigned* rows) {
  std::vector<BYTE> data;
  unsigned expected = 1;
  for (std::size_t i = 0; i < list.entryCount(); ++i) {
    unsigned firstRow = 0;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    list.getEntry(i, &firstRow, &bytes, &size);
    if (!compress) {
      // After row 1 a block at row 5 leaves rows 2 to 4 open: with 80 bytes in that block, 3 * 80
      // = 240 zero bytes go in first.
      if (firstRow > expected) data.insert(data.end(), (firstRow - expected) * ((size + 1) & ~std::size_t(1)), 0);
      expected = firstRow + 1;
      *rows = firstRow;
    }
    data.insert(data.end(), bytes, bytes + size);
  }
  return data;
}

}  // namespace

// Covers the resolutions found in the printhead tables; others give 0.
unsigned LumoDevice::resolutionCode(unsigned resolution) {
  switch (resolution) {
    case 60: return 1;
    case 75: return 2;
    case 80: return 3;
    case 120: return 4;
    default: return 0;
  }
}

// Sends one piece of a logo. The list code tells its place: EV10 for a single piece, otherwise
// EV14 for the first, EV15 for those between and EV16 for the last. Only the first piece carries
// the logo's number, size and compression; later ones have just their index, so they must follow
// in order.
int LumoDevice::writePixelRam(unsigned pixelsPerRow, unsigned compression, const BYTE* data, std::size_t size,
                              unsigned pieces, unsigned index, unsigned rows, unsigned logoNumber) {
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  if (lockHandle_ == 0) return LUMO_RC_NO_HANDLE;
  TelPtr tel = newTelegram(1, size + 100);
  if (!tel) return LUMO_RC_FAILURE;
  // The writers' results are gathered with OR, so one failure among them is enough to keep the
  // telegram from being sent.
  WORD rc = 0;
  if (index == 0) {
    rc |= tel->PutVComBegin(pieces == 1 ? EV10 : EV14);
    rc |= tel->PutLCom(EL12, logoNumber);
    rc |= tel->PutLCom(EL10, pixelsPerRow);
    rc |= tel->PutLCom(EL11, rows);
    rc |= tel->PutWCom(EW10, static_cast<WORD>(compression));
    rc |= tel->PutTCom(ET01, "Logo", 4);
  } else {
    rc |= tel->PutVComBegin(index + 1 == pieces ? EV16 : EV15);
    rc |= tel->PutWCom(EW0E, static_cast<WORD>(index));
  }
  // An empty logo sends its description without a data field.
  if (size > 0) rc |= tel->PutTCom(ET00, data, static_cast<WORD>(size));
  rc |= tel->PutVComEnd();
  if (rc != 0) {
    log(kModule, LOG_ERROR, "Can't allocate new telegram...");
    return LUMO_RC_FAILURE;
  }
  const DWORD t = getDeviceTimeout();
  TelPtr reply;
  int result = exchange(std::move(tel), &reply, t, t);
  if (result != 0) return result;
  return dropReply(&reply, pixelRamResult(reply.get()));
}

int LumoDevice::writeLayout(unsigned pixelsPerRow, unsigned rows1, unsigned rows2, unsigned resolutionCode) {
  // EX00 is a code without data, which the telegram's writers do not offer: the
  // list is put together here and copied in behind the header.
  LayoutBytes b;
  const std::size_t outer = b.begin(EV00);
  b.word(EW0D, static_cast<WORD>(resolutionCode));
  b.dword(EL01, 0);
  b.dword(EL02, 0);
  b.dword(EL03, pixelsPerRow);
  b.dword(EL04, rows1 + rows2);
  b.dword(EL00, static_cast<DWORD>(layoutNr_ + 31));
  b.text(ET01, "Druckertreiber");
  b.code(EX00);
  // The second logo starts where the first ends: with 300 and 200 rows the fields span 0 to 300
  // and 300 to 500, and the whole layout is 500 high.
  const unsigned top[] = {0, rows1}, bottom[] = {rows1, rows1 + rows2};
  const WORD source[] = {GL24, GL62};
  for (int field = 0; field < 2; ++field) {
    const std::size_t inner = b.begin(EV07);
    b.dword(EL01, 0);
    b.dword(EL02, top[field]);
    b.dword(EL03, pixelsPerRow);
    b.dword(EL04, bottom[field]);
    // The field refers to the code GL24 or GL62, not to a logo number; writePsvPack() supplies the
    // numbers under these codes.
    b.word(LW02, source[field]);
    b.word(EW0A, 0);
    b.end(inner);
  }
  b.end(outer);
  TelPtr tel = newTelegram(1, 250);
  if (!tel) return LUMO_RC_FAILURE;
  if (!tel->SetContent(b.bytes.data(), b.bytes.size())) {
    log(kModule, LOG_ERROR, "Can't allocate new telegram...");
    return LUMO_RC_FAILURE;
  }
  const DWORD t = getDeviceTimeout();
  TelPtr reply;
  int rc = exchange(std::move(tel), &reply, t, t, "(layout)");
  if (rc != 0) return rc;
  WORD func, ret, debug;
  if (readAck(reply.get(), &func, &ret, &debug)) {
    log(kModule, LOG_DEBUG, "Telegram send successfully(layout)...");
    return dropReply(&reply, 0);
  }
  log(kModule, LOG_ERROR,
      "Error Received from Tavo-Device(layout): LGW_UFKENN=0x%04x, LGW_RETURN=0x%04x, LGW_DEBUG=0x%04x (%d)", func,
      ret, debug, debug);
  return dropReply(&reply, LUMO_RC_FAILURE);
}

// Gives the machine the logo numbers and the layout number to work with. logoNr_ and logoNr_ + 1
// must stay the numbers under which writeLogo() stores the two logos.
int LumoDevice::writePsvPack() {
  TelPtr tel = newTelegram(1, 80);
  if (!tel) return LUMO_RC_FAILURE;
  tel->PutVComBegin(PV01);
  tel->PutWCom(PW02, 0);
  tel->PutWCom(PW00, 0);
  tel->PutWCom(GW09, 0);
  tel->PutLCom(GL24, static_cast<DWORD>(logoNr_));
  tel->PutLCom(GL62, static_cast<DWORD>(logoNr_ + 1));
  tel->PutWCom(GW17, static_cast<WORD>(layoutNr_ + 8191));
  tel->PutVComEnd();
  const DWORD t = getDeviceTimeout();
  TelPtr reply;
  int rc = exchange(std::move(tel), &reply, t, t, "(psv_pack)");
  if (rc != 0) return rc;
  WORD func, ret, debug;
  if (readAck(reply.get(), &func, &ret, &debug)) {
    log(kModule, LOG_DEBUG, "Telegram send successfully(psv_pack)...");
    return dropReply(&reply, 0);
  }
  log(kModule, LOG_ERROR,
      "Error Received from Tavo-Device(psv_pack): LGW_UFKENN=0x%04x, LGW_RETURN=0x%04x, LGW_DEBUG=0x%04x (%d)",
      func, ret, debug, debug);
  return dropReply(&reply, LUMO_RC_FAILURE);
}

int LumoDevice::writeLabellingPos(LONG position) {
  TelPtr tel = newTelegram(1, 80);
  if (!tel) return LUMO_RC_FAILURE;
  // The device's value is one higher than the setting: position 0 is sent as 1.
  tel->PutLCom(GL14, static_cast<DWORD>(position + 1));
  const DWORD t = getDeviceTimeout();
  TelPtr reply;
  int rc = exchange(std::move(tel), &reply, t, t);
  if (rc != 0) return rc;
  WORD func, ret, debug;
  if (readAck(reply.get(), &func, &ret, &debug)) return dropReply(&reply, 0);
  log(kModule, LOG_ERROR,
      "Error Received from Tavo-Device: LGW_UFKENN=0x%04x, LGW_RETURN=0x%04x, LGW_DEBUG=0x%04x (%d)", func, ret,
      debug, debug);
  return dropReply(&reply, LUMO_RC_FAILURE);
}

int LumoDevice::queryIsMirexPReady(DWORD* value, int form) {
  log(kModule, LOG_DEBUG, "LumoDevice::queryIsMirexPReady()");
  if (!initialised_) {
    log(kModule, LOG_ERROR, "Device not initialized!");
    return LUMO_RC_NOT_INITIALISED;
  }
  if (!value) return LUMO_RC_FAILURE;
  return readRequest(form == 0 ? PL12 : GLD7, value);
}

// Stores the page once per job, then loops until labelCounter_ reaches the number of copies. It
// blocks its thread meanwhile, sleeping between polls; an error or an aborted job ends it early.
int LumoDevice::writeLogo(LumoJobStatusSource* handler, DWORD jobId, const LumoPageImage* list1, unsigned rows1,
                          unsigned copies, const LumoPageImage* list2, unsigned rows2) {
  log(kModule, LOG_DEBUG, "LumoDevice::writeLogo()");
  if (!list1) {
    log(kModule, LOG_ERROR, "Image is null!");
    return LUMO_RC_FAILURE;
  }
  if (!list2) {
    log(kModule, LOG_ERROR, "Image2 is null!");
    return LUMO_RC_FAILURE;
  }
  // A timeout from the layout onwards becomes a request to repeat the call; timeouts while logo
  // pieces are sent are returned unchanged.
  auto afterStoring = [](int rc) { return rc == LUMO_RC_TIMEOUT ? LUMO_RC_REPEAT : rc; };

  // The flag is needed besides the number, since lastLogoJob_ starts at 0 and would otherwise
  // match a job with id 0.
  if (!hasLastLogoJob_ || jobId != lastLogoJob_) {
    labelCounter_ = 0;
    // Width, compression flag and resolution are taken from the first list for both logos, so the
    // two lists have to agree in them.
    const unsigned pixelsPerRow = list1->width();
    const unsigned compression = list1->compressed() ? 1 : 0;
    const LumoPageImage* lists[] = {list1, list2};
    unsigned rows[] = {rows1, rows2};
    for (int n = 0; n < 2; ++n) {
      // logoData() goes by this setting while the telegrams carry the list's own flag, so the two
      // must match.
      const bool compress = getGeneralSetting(setting::kCompressImage) != 0;
      const std::vector<BYTE> data = logoData(*lists[n], compress, &rows[n]);
      // An empty logo still goes as one (empty) piece.
      const unsigned pieces = std::max(1u, static_cast<unsigned>((data.size() + kLogoPiece - 1) / kLogoPiece));
      int rc = 0;
      for (unsigned index = 0; index < pieces; ++index) {
        const std::size_t offset = std::size_t(index) * kLogoPiece;
        // The inner min keeps the unsigned subtraction from wrapping below zero.
        const std::size_t size = std::min(kLogoPiece, data.size() - std::min(offset, data.size()));
        rc = writePixelRam(pixelsPerRow, compression, data.data() + offset, size, pieces, index, rows[n],
                           static_cast<unsigned>(logoNr_ + n));
        if (!nextBlockAfter(rc, index + 1, pieces)) return rc;
      }
      log(kModule, LOG_DEBUG, "LumoDevice::writeLogo() finshed...");
      if (rc == LUMO_RC_MEMORY_SMALL) return LUMO_RC_MEMORY_SMALL;
    }
    // Comes after both logos because logoData() may have changed the row counts that place the
    // fields.
    int rc = writeLayout(pixelsPerRow, rows[0], rows[1], resolutionCode(list1->resolution()));
    if (rc != 0) return afterStoring(rc);
    // Noted only once the layout is accepted, so a repeat after a layout timeout stores the logos
    // again.
    hasLastLogoJob_ = true;
    lastLogoJob_ = jobId;
    psvPackPending_ = true;
  }

  while (labelCounter_ < copies) {
    DWORD status = 0;
    // A missing handler or an unreadable status is only logged; the labels go on without the abort
    // check.
    if (!handler) {
      log(kModule, LOG_ERROR, "LumoDevice::writeLogo() can't access lumoHandler!");
    } else if (!handler->getJobStatus(jobId, &status)) {
      log(kModule, LOG_ERROR, "LumoDevice::writeLogo() can't access spooler job data!");
    } else {
      log(kModule, LOG_DEBUG, "LumoDevice::writeLogo() checks spooler status: %u (0x%08X)",
          static_cast<unsigned>(status), static_cast<unsigned>(status));
      if (status & (0x4 | 0x100)) {
        log(kModule, LOG_WARNING, "LumoDevice::writeLogo() aborted by user/spooler!");
        return LUMO_RC_NO_PRINT;
      }
    }
    DWORD value = 0;
    // In this mode a reading of 2 or 4 is answered with the labelling position and counts one
    // label; other readings wait 250 ms.
    if (remoteMode_ == 2) {
      int rc = queryIsMirexPReady(&value, 1);
      if (rc != 0) return afterStoring(rc);
      if (value == 2 || value == 4) {
        writeLabellingPos(labellingPos_);
        ++labelCounter_;
      } else {
        sleepMs(250);
      }
    } else if (psvPackPending_) {
      // The first label is counted when the start is acknowledged. The pending flag falls only
      // then, so a repeated call sends the start again.
      int rc = writePsvPack();
      if (rc != 0) return afterStoring(rc);
      psvPackPending_ = false;
      ++labelCounter_;
    } else {
      // Later labels are counted by a reading of 0: with 3 copies, one start and two such readings
      // end the loop.
      int rc = queryIsMirexPReady(&value, 0);
      if (rc == 0 && value == 0) {
        ++labelCounter_;
      } else {
        sleepMs(200);
        if (rc != 0) return afterStoring(rc);
      }
    }
  }
  // Otherwise a later call with the same job id would find its copies already counted and return
  // at once.
  labelCounter_ = 0;
  return 0;
}
