// LumoDevice's printer commands: lock and unlock, pixel memory, label, status,
// print mode, rotation, layout length, printhead and software version.
#include <cstdlib>

#include "device/lumo_device.h"
#include "device/printer_lock_store.h"
#include "image/lumo_page_image.h"
#include "settings/general_settings.h"
#include "tavo_tel.h"

namespace {

// Turns printer commands into read or write telegrams, runs them through the exchange and maps the
// replies to monitor results. reserve() obtains the lock handle that the pixel memory, clear,
// print and release telegrams carry, so it comes first. The handle is also recorded under the
// device name, so that a later connection can free a lock left behind. A page goes out block by
// block through writeImage() and is then printed with printLabel(). Rotation, layout length,
// printhead and version are cached after a successful exchange, and the getters and setters use
// that cache to skip telegrams.
constexpr const char* kModule = "lumodevice";

// XL04 is read and answers the lock handle; XL05, XL06 and XL07 are written with that handle as
// their value.
constexpr WORD XL04 = 0xA204, XL05 = 0xA205, XL06 = 0xA206, XL07 = 0xA207;
// Fields of the pixel block in writePixelRam(), except that EL10 is also read on its own by
// queryPrintheadPixel().
constexpr WORD EV18 = 0x6618, EL1C = 0x621C, EL10 = 0x6210, EW0D = 0x610D, EL1B = 0x621B, EW10 = 0x6110,
               ET00 = 0x6700;
// GW9B, GLC6 and GW7F work both ways: the query method reads the code and the setter writes the
// same one.
constexpr WORD PL03 = 0x3203, GWA2 = 0x01A2, GWA9 = 0x01A9, GW9B = 0x019B, GLC6 = 0x02C6, GW7F = 0x017F,
               WT0C = 0x970C, GW28 = 0x0128;

// Printhead type → resolution, width (reading).
struct HeadType {
  // The tables below are filled in this order, resolution before width, while setPrinthead() takes
  // width before resolution.
  DWORD type, resolution, width;
};
constexpr HeadType kReadTable[] = {
    {0, 75, 85},   {1, 60, 105},  {2, 75, 51},   {3, 80, 56},   {4, 80, 80},   {5, 80, 104},
    {6, 80, 168},  {7, 120, 54},  {8, 120, 81},  {9, 120, 108}, {10, 120, 162}, {11, 60, 54},
    {12, 60, 81},  {13, 60, 108}, {14, 60, 162}, {100, 80, 54}};
// Resolution, width → type (setting): type 0 is set with width 81, type 100 not at all.
constexpr HeadType kSetTable[] = {
    {11, 60, 54},  {12, 60, 81},  {1, 60, 105},  {13, 60, 108}, {14, 60, 162}, {2, 75, 51},
    {0, 75, 81},   {3, 80, 56},   {4, 80, 80},   {5, 80, 104},  {6, 80, 168},  {7, 120, 54},
    {8, 120, 81},  {9, 120, 108}, {10, 120, 162}};

// The result of a refused print or lock by the device's return code.
int refusalResult(WORD ret, const char** text) {
  // An unlisted code leaves the text null, so the callers log only the refusals named here and
  // return the general failure.
  switch (ret) {
    case LUMO_DEVICE_CANT_PRINT: *text = "Can't print!"; return LUMO_RC_NO_PRINT;
    case LUMO_DEVICE_NO_COMM: *text = "No communication!"; return LUMO_RC_NO_COMM;
    case LUMO_DEVICE_NO_HANDLE: *text = "No handle!"; return LUMO_RC_NO_HANDLE;
    default: *text = nullptr; return LUMO_RC_FAILURE;
  }
}

}  // namespace

// Gets the lock whose handle the later commands carry. On a labelling machine lockHandle_ is only
// a marker: 1 lets its data pass the non-zero checks in both writePixelRam() overloads. On a
// printer a handle already held counts as success without a telegram; otherwise a leftover lock is
// released and a new handle is read.
int LumoDevice::reserve() {
  if (automat_ != 0) {
    // A labelling machine: the mode command instead of a lock.
    lockHandle_ = 1;
    TelPtr tel = newTelegram(1, 200);
    if (!tel) return LUMO_RC_FAILURE;
    tel->PutWCom(GW28, 7);
    const DWORD t = getDeviceTimeout();
    TelPtr reply;
    int rc = exchange(std::move(tel), &reply, 3 * t, t);
    if (rc != 0) return rc;
    WORD ret = 0;
    // The arguments are evaluated before dropReply() runs, so the acknowledgement is read while
    // the reply still exists; ret keeps the return code for refusalResult().
    rc = dropReply(&reply, ackResult(reply.get(), &ret, nullptr));
    if (rc == 0) return 0;
    const char* text = nullptr;
    rc = refusalResult(ret, &text);
    if (text) log(kModule, LOG_ERROR, "%s", text);
    return rc;
  }
  log(kModule, LOG_DEBUG, "LumoDevice::reserve()");
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  if (lockHandle_ != 0) {
    log(kModule, LOG_WARNING, "Device already reserved!");
    return 0;
  }
  // Has to precede the new request, because a lock still held under the recorded handle would have
  // it answered as already locked.
  if (int rc = releaseLeftLock(); rc != 0) return rc;
  TelPtr tel = newTelegram(0, 200);
  if (!tel) return LUMO_RC_FAILURE;
  // The 0 only fills the value of a read request; the handle comes back under the same code, which
  // readValue() checks.
  tel->PutLCom(XL04, 0);
  const DWORD t = getDeviceTimeout();
  TelPtr reply;
  int rc = exchange(std::move(tel), &reply, 3 * t, 3 * t);
  if (rc != 0) return rc;
  DWORD handle = 0;
  rc = dropReply(&reply, readValue(reply.get(), XL04, &handle));
  if (rc != 0) return rc;
  // A well-formed reply can still refuse the lock: handle 0 ends here with lockHandle_ and the
  // record untouched.
  if (handle == 0) {
    log(kModule, LOG_WARNING, "Device already locked!");
    return LUMO_RC_ALREADY_LOCKED;
  }
  lockHandle_ = handle;
  // Recorded only once a real handle is known, so that releaseLeftLock() can free it if the
  // connection ends without a release().
  recordPrinterLock(deviceName_.text(), handle);
  log(kModule, LOG_DEBUG, "Device locked (handle: 0x%08x)...", static_cast<unsigned>(handle));
  return 0;
}

int LumoDevice::releaseLeftLock() {
  // 0 stands for "no lock recorded", the value that release() and clearPage() store.
  const DWORD left = recordedPrinterLock(deviceName_.text());
  if (left == 0) return 0;
  log(kModule, LOG_WARNING, "Releasing the lock left by an earlier connection (handle: 0x%08x)...",
      static_cast<unsigned>(left));
  // Same write as in release(), but with the recorded handle: lockHandle_ belongs to the present
  // connection and is still 0 here.
  const int rc = writeRequest(XL05, left);
  // Not reached: the printer may still hold it, so it stays recorded for the next try.
  if (rc == LUMO_RC_NO_COMM || rc == LUMO_RC_TIMEOUT) return rc;
  // Released, or refused because the printer no longer holds it (switched off since).
  if (rc == 0) log(kModule, LOG_DEBUG, "Device released (old handle was 0x%08x)", static_cast<unsigned>(left));
  // Without this, a handle the printer has forgotten would be sent again before the next reserve.
  recordPrinterLock(deviceName_.text(), 0);
  return 0;
}

// Gives the lock back. A labelling machine gets no telegram, since only the marker from reserve()
// has to go. On a printer the handle and its record are cleared after the acknowledgement, so
// after a failure both remain and the release can be repeated.
int LumoDevice::release() {
  if (automat_ != 0) {
    lockHandle_ = 0;
    return 0;
  }
  log(kModule, LOG_DEBUG, "LumoDevice::release()");
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  if (lockHandle_ == 0) {
    log(kModule, LOG_ERROR, "No handle to unlock!");
    return LUMO_RC_NO_HANDLE;
  }
  int rc = writeRequest(XL05, lockHandle_);
  if (rc != 0) return rc;
  log(kModule, LOG_DEBUG, "Device released (old handle was 0x%08x)", static_cast<unsigned>(lockHandle_));
  lockHandle_ = 0;
  recordPrinterLock(deviceName_.text(), 0);
  return 0;
}

// Empties the page by one of two ways, chosen by the software version. The older way gives the
// lock up and takes a new one: lockHandle_ may differ afterwards, and another client can get in
// between, so callers have to expect any result of reserve().
int LumoDevice::clearPage() {
  log(kModule, LOG_DEBUG, "LumoDevice::clearPage()");
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  if (lockHandle_ == 0) {
    log(kModule, LOG_ERROR, "No handle for device!");
    return LUMO_RC_NO_HANDLE;
  }
  DWORD major = 0, minor = 0;
  int rc = getVersion(&major, &minor);
  if (rc != 0) return rc;
  // Major and minor are compared as whole numbers: 7.39 goes through release and reserve, 7.40 and
  // 8.0 use the direct command.
  if (major < 7 || (major == 7 && minor < 40)) {
    log(kModule, LOG_DEBUG, "Device software <7.40 using release() -> reserve() to clear page...");
    release();
    return reserve();
  }
  log(kModule, LOG_DEBUG, "Device software >=7.40 using XCL_PIXEL_CLEAR");
  WORD ret = 0;
  rc = writeRequest(XL07, lockHandle_, &ret);
  if (rc == 0) {
    log(kModule, LOG_DEBUG, "LumoDevice::clearPage() finished...");
    return 0;
  }
  // The general failure does not tell the reason; only the device's return code shows that it does
  // not know the handle. Dropping the handle lets the next reserve() ask for a fresh lock instead
  // of stopping at "already reserved".
  if (rc == LUMO_RC_FAILURE && ret == LUMO_DEVICE_NO_HANDLE) {
    log(kModule, LOG_ERROR, "No handle!");
    lockHandle_ = 0;
    recordPrinterLock(deviceName_.text(), 0);  // the printer holds none
    return LUMO_RC_NO_HANDLE;
  }
  return rc;
}

// Judges the reply to a pixel block for both writePixelRam() overloads. On a negative reply the
// debug field, not the return code, separates cut data from a real error: 0x4A7D and 0x4A80 give
// LUMO_RC_OUTSIDE_LABEL, 0x4A81 gives LUMO_RC_MEMORY_SMALL, and other values the general failure.
// What follows for the remaining blocks is left to nextBlockAfter().
int LumoDevice::pixelRamResult(CTavoTel* reply) {
  WORD func, ret, debug;
  if (readAck(reply, &func, &ret, &debug)) {
    log(kModule, LOG_DEBUG, "Telegram send successfully...");
    return 0;
  }
  if (debug == 0x4A7D || debug == 0x4A80) {
    log(kModule, LOG_WARNING, "Block lays (partially) outside the label! Device is cutting some data away...");
    return LUMO_RC_OUTSIDE_LABEL;
  }
  if (debug == 0x4A81) {
    log(kModule, LOG_WARNING, "Printer memory ist too small! Device is cutting some data away...");
    return LUMO_RC_MEMORY_SMALL;
  }
  log(kModule, LOG_ERROR,
      "Error Received from Tavo-Device: LGW_UFKENN=0x%04x, LGW_RETURN=0x%04x, LGW_DEBUG=0x%04x (%d)", func, ret,
      debug, debug);
  return LUMO_RC_FAILURE;
}

// Sends one block as a list opened with EV18 and closed by PutVComEnd(), the lock handle and the
// block's geometry ahead of the data. Without a handle from reserve() it returns before a telegram
// is made.
int LumoDevice::writePixelRam(unsigned pixelsPerRow, unsigned resolution, unsigned firstRow, unsigned compression,
                              const BYTE* data, std::size_t size) {
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  if (lockHandle_ == 0) return LUMO_RC_NO_HANDLE;
  log(kModule, LOG_DEBUG, "LumoDevice::writePixelRam(%u,%u,%u,%u,...,%zu)", pixelsPerRow, resolution, firstRow,
      compression, size);
  // The length goes into the telegram as a 16-bit word: 65536 bytes would turn into 0, so larger
  // blocks are refused.
  if (size > 0xFFFF) return LUMO_RC_FAILURE;
  // The extra 100 bytes leave room for the codes and values around the data.
  TelPtr tel = newTelegram(1, size + 100);
  if (!tel) return LUMO_RC_FAILURE;
  tel->PutVComBegin(EV18);
  tel->PutLCom(EL1C, lockHandle_);
  tel->PutLCom(EL10, pixelsPerRow);
  tel->PutWCom(EW0D, static_cast<WORD>(resolution));
  tel->PutLCom(EL1B, firstRow);
  tel->PutWCom(EW10, static_cast<WORD>(compression));
  if (tel->PutTCom(ET00, data, static_cast<WORD>(size)) != 0 || tel->PutVComEnd() != 0) {
    log(kModule, LOG_ERROR, "Can't allocate new telegram...");
    return LUMO_RC_FAILURE;
  }
  log(kModule, LOG_DEBUG, "Sending async telegram...");
  const DWORD t = getDeviceTimeout();
  TelPtr reply;
  // The exchange takes ownership of the telegram, so tel must not be used after this; the reply
  // stays owned here until dropReply().
  int rc = exchange(std::move(tel), &reply, t, t);
  if (rc != 0) return rc;
  return dropReply(&reply, pixelRamResult(reply.get()));
}

// Sends the image's blocks in their stored order, each with its own first row but all with one
// width, resolution and compression flag. The result is that of the block that stopped the loop,
// or else of the last one. An image without entries sends nothing and returns 0.
int LumoDevice::writeImage(const LumoPageImage* blocks) {
  log(kModule, LOG_DEBUG, "LumoDevice::writeImage()");
  if (!blocks) {
    log(kModule, LOG_ERROR, "Image is null!");
    return LUMO_RC_FAILURE;
  }
  const unsigned compression = blocks->compressed() ? 1 : 0;
  log(kModule, LOG_DEBUG, "LumoDevice::writeImage() -> %u pixel/row, resulution = %u, compression = %u",
      blocks->width(), blocks->resolution(), compression);
  const std::size_t count = blocks->entryCount();
  int rc = 0;
  for (std::size_t i = 0; i < count; ++i) {
    unsigned firstRow = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    blocks->getEntry(i, &firstRow, &data, &size);
    log(kModule, LOG_DEBUG, "Writing block %zu of %zu, size=%zu bytes...", i + 1, count, size);
    rc = writePixelRam(blocks->width(), blocks->resolution(), firstRow, compression, data, size);
    if (!nextBlockAfter(rc, i + 1, count)) return rc;
  }
  log(kModule, LOG_DEBUG, "LumoDevice::writeImage() finshed...");
  return rc;
}

// Shared by writeImage() and writeLogo(), which pass a number counted from 1 for the log. It only
// decides whether to go on; the caller returns rc itself.
bool LumoDevice::nextBlockAfter(int rc, std::size_t number, std::size_t count) {
  if (rc == LUMO_RC_OUTSIDE_LABEL || rc == LUMO_RC_MEMORY_SMALL) {
    log(kModule, LOG_WARNING, "Block outside of the label, dumping further data...!");
    return rc == LUMO_RC_MEMORY_SMALL;
  }
  if (rc != 0) {
    log(kModule, LOG_ERROR, "Error writing block %zu of %zu !", number, count);
    return false;
  }
  return true;
}

// Prints what the pixel memory holds, naming the lock handle. *debugCode is written only when the
// device's answer gave a reason, so the caller should preset it; it may be null.
int LumoDevice::printLabel(WORD* debugCode) {
  log(kModule, LOG_DEBUG, "LumoDevice::printLabel()");
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  WORD ret = 0, debug = 0;
  int rc = writeRequest(XL06, lockHandle_, &ret, &debug);
  // Both fields start at 0, so a failure that leaves them there has no refusal to translate and is
  // returned as it is. With ret at LUMO_DEVICE_NO_COMM, for example, the result becomes
  // LUMO_RC_NO_COMM.
  if (rc != LUMO_RC_FAILURE || (ret == 0 && debug == 0)) return rc;
  if (debugCode) *debugCode = debug;
  const char* text = nullptr;
  rc = refusalResult(ret, &text);
  if (text) log(kModule, LOG_ERROR, "%s", text);
  return rc;
}

int LumoDevice::queryStatus(DWORD* status) {
  log(kModule, LOG_DEBUG, "LumoDevice::queryStatus()");
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  if (!status) {
    log(kModule, LOG_ERROR, "pStatus = NULL!");
    return LUMO_RC_FAILURE;
  }
  DWORD value = 0;
  // Only the low 16 bits are handed out as the status: 0x00030001 becomes 1.
  int rc = readRequest(PL03, &value);
  if (rc != 0) return rc;
  *status = value & 0xFFFF;
  log(kModule, LOG_DEBUG, "Status: %u", static_cast<unsigned>(*status));
  return 0;
}

// Folds two device values into one mode number. Both reads must succeed, otherwise *mode stays
// untouched.
int LumoDevice::queryMode(DWORD* mode) {
  log(kModule, LOG_DEBUG, "LumoDevice::queryMode()");
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  if (!mode) {
    log(kModule, LOG_ERROR, "pMode = NULL!");
    return LUMO_RC_FAILURE;
  }
  DWORD output = 0, technique = 0;
  int rc = readRequest(GWA2, &output);
  if (rc == 0) rc = readRequest(GWA9, &technique);
  if (rc != 0) return rc;
  const bool b = (technique & 0xFFFF) != 0;
  // The output value picks a pair and a non-zero technique the higher number of it: output 2 with
  // technique 0 gives 1, output 0 with technique 1 gives 4, output 7 with technique 1 gives 6.
  switch (output & 0xFFFF) {
    case 0: *mode = b ? 4 : 2; break;
    case 2: *mode = b ? 3 : 1; break;
    default: *mode = b ? 6 : 5; break;
  }
  return 0;
}

int LumoDevice::queryRotationMode(DWORD* rotation) {
  log(kModule, LOG_DEBUG, "LumoDevice::queryRotationMode()");
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  if (!rotation) {
    log(kModule, LOG_ERROR, "pMode = NULL!");
    return LUMO_RC_FAILURE;
  }
  DWORD value = 0;
  int rc = readRequest(GW9B, &value);
  if (rc != 0) return rc;
  // Reduced to 0 or 1, the only values setRotationMode() accepts and compares with; -1 remains the
  // mark for "not known yet".
  rotationMode_ = value != 0 ? 1 : 0;
  *rotation = static_cast<DWORD>(rotationMode_);
  return 0;
}

int LumoDevice::setRotationMode(DWORD rotation) {
  // The test for >= 0 keeps the unknown mark from matching: -1 cast to DWORD is 0xFFFFFFFF, an
  // argument that has to reach the range check below.
  if (rotationMode_ >= 0 && static_cast<DWORD>(rotationMode_) == rotation) {
    log(kModule, LOG_DEBUG, "LumoDevice::setRotationMode(%u) - already set", static_cast<unsigned>(rotation));
    return 0;
  }
  log(kModule, LOG_DEBUG, "LumoDevice::setRotationMode(%u)", static_cast<unsigned>(rotation));
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  if (rotation > 1) {
    log(kModule, LOG_ERROR, "Invalid mode: %u", static_cast<unsigned>(rotation));
    return LUMO_RC_FAILURE;
  }
  int rc = writeRequest(GW9B, rotation);
  // The cache follows acknowledged writes only, so repeating a failed call sends the telegram
  // again.
  if (rc == 0) rotationMode_ = static_cast<LONG>(rotation);
  return rc;
}

int LumoDevice::queryLayoutLength(DWORD* length) {
  log(kModule, LOG_DEBUG, "LumoDevice::queryLayoutLength()");
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  if (!length) {
    log(kModule, LOG_ERROR, "pLength = NULL!");
    return LUMO_RC_FAILURE;
  }
  DWORD value = 0;
  int rc = readRequest(GLC6, &value);
  if (rc != 0) return rc;
  layoutLength_ = static_cast<LONG>(value);
  *length = value;
  return 0;
}

int LumoDevice::setLayoutLength(DWORD length) {
  // -1 means the length is not known, so a length of 0xFFFFFFFF, which casts to -1, is never taken
  // as already set.
  if (layoutLength_ != -1 && layoutLength_ == static_cast<LONG>(length)) {
    log(kModule, LOG_DEBUG, "LumoDevice::setLayoutLength() -> %u (already set)", static_cast<unsigned>(length));
    return 0;
  }
  log(kModule, LOG_DEBUG, "LumoDevice::setLayoutLength() -> %u", static_cast<unsigned>(length));
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  int rc = writeRequest(GLC6, length);
  if (rc == 0) layoutLength_ = static_cast<LONG>(length);
  return rc;
}

int LumoDevice::queryPrintheadPixel(DWORD* pixel) {
  log(kModule, LOG_DEBUG, "LumoDevice::queryPrintheadPixel()");
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  if (!pixel) {
    log(kModule, LOG_ERROR, "pPixel = NULL!");
    return LUMO_RC_FAILURE;
  }
  DWORD value = 0;
  // Not every printer answers this (the compact server does not take the read):
  // the callers go on from the printhead's width and resolution, or report the
  // failure themselves.
  int rc = readRequest(EL10, &value, nullptr, LOG_DEBUG);
  if (rc != 0) return rc;
  log(kModule, LOG_DEBUG, "Head pixel from TAVO: %u", static_cast<unsigned>(value));
  // Kept for getPrintheadPixel() until setPrinthead() writes another head type.
  printheadPixels_ = static_cast<LONG>(value);
  *pixel = value;
  return 0;
}

int LumoDevice::getPrintheadPixel(DWORD* pixel) {
  log(kModule, LOG_DEBUG, "LumoDevice::getPrintheadPixel()");
  if (printheadPixels_ == -1) {
    const int rc = queryPrintheadPixel(pixel);
    // After a failed query the cache is still -1 and the caller gets 0xFFFFFFFF, so the result
    // must be checked before the value is used.
    if (pixel) *pixel = static_cast<DWORD>(printheadPixels_);
    return rc;
  }
  if (!pixel) {
    log(kModule, LOG_ERROR, "pPixel = NULL!");
    return LUMO_RC_FAILURE;
  }
  *pixel = static_cast<DWORD>(printheadPixels_);
  return 0;
}

int LumoDevice::queryPrinthead(DWORD* width, DWORD* resolution) {
  log(kModule, LOG_DEBUG, "LumoDevice::queryPrinthead()");
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  if (!width) {
    log(kModule, LOG_ERROR, "pWidth = NULL!");
    return LUMO_RC_FAILURE;
  }
  if (!resolution) {
    log(kModule, LOG_ERROR, "pRes = NULL!");
    return LUMO_RC_FAILURE;
  }
  DWORD type = 0;
  int rc = readRequest(GW7F, &type);
  if (rc != 0) return rc;
  log(kModule, LOG_DEBUG, "HeadType from TAVO: %u", static_cast<unsigned>(type));
  // Preset for a type that is not in the table: the call then succeeds with width and resolution
  // 0. As 0 is not the unknown mark -1, getPrinthead() answers from these values without asking
  // again. Type 5 gives width 104 and resolution 80.
  printheadResolution_ = 0;
  printheadWidth_ = 0;
  for (const HeadType& h : kReadTable) {
    if (h.type == type) {
      printheadResolution_ = static_cast<LONG>(h.resolution);
      printheadWidth_ = static_cast<LONG>(h.width);
    }
  }
  *width = static_cast<DWORD>(printheadWidth_);
  *resolution = static_cast<DWORD>(printheadResolution_);
  return 0;
}

int LumoDevice::getPrinthead(DWORD* width, DWORD* resolution) {
  log(kModule, LOG_DEBUG, "LumoDevice::getPrinthead()");
  // One unknown field is enough to ask the device, since queryPrinthead() fills both together and
  // checks the pointers itself.
  if (printheadWidth_ == -1 || printheadResolution_ == -1) return queryPrinthead(width, resolution);
  if (!width || !resolution) {
    log(kModule, LOG_ERROR, !width ? "pWidth = NULL!" : "pRes = NULL!");
    return LUMO_RC_FAILURE;
  }
  *width = static_cast<DWORD>(printheadWidth_);
  *resolution = static_cast<DWORD>(printheadResolution_);
  return 0;
}

// Translates the pair into a head type and writes that. Only pairs listed in kSetTable are
// possible: width 105 at resolution 60 is sent as type 1.
int LumoDevice::setPrinthead(DWORD width, DWORD resolution) {
  if (static_cast<LONG>(width) == printheadWidth_ && static_cast<LONG>(resolution) == printheadResolution_) {
    log(kModule, LOG_DEBUG, "LumoDevice::setPrinthead(%u,%u) - no change", static_cast<unsigned>(width),
        static_cast<unsigned>(resolution));
    return 0;
  }
  log(kModule, LOG_DEBUG, "LumoDevice::setPrinthead(%u,%u)", static_cast<unsigned>(width),
      static_cast<unsigned>(resolution));
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  // Kept apart from the match so that the log names the wrong argument: resolution 90 fails as a
  // resolution, width 70 at resolution 80 as a width.
  bool resolutionKnown = false;
  const HeadType* found = nullptr;
  for (const HeadType& h : kSetTable) {
    if (h.resolution != resolution) continue;
    resolutionKnown = true;
    if (h.width == width) found = &h;
  }
  if (!resolutionKnown) {
    log(kModule, LOG_ERROR, "res illegal!");
    return LUMO_RC_FAILURE;
  }
  if (!found) {
    log(kModule, LOG_ERROR, "width illegal!");
    return LUMO_RC_FAILURE;
  }
  int rc = writeRequest(GW7F, found->type);
  if (rc != 0) return rc;
  printheadResolution_ = static_cast<LONG>(resolution);
  printheadWidth_ = static_cast<LONG>(width);
  // The cached pixel count belonged to the previous head type; -1 makes getPrintheadPixel() ask
  // again.
  printheadPixels_ = -1;
  return 0;
}

int LumoDevice::queryVersion(DWORD* major, DWORD* minor) {
  log(kModule, LOG_DEBUG, "LumoDevice::queryVersion()");
  if (!initialised_) return LUMO_RC_NOT_INITIALISED;
  if (!major) {
    log(kModule, LOG_ERROR, "pMajor = NULL!");
    return LUMO_RC_FAILURE;
  }
  if (!minor) {
    log(kModule, LOG_ERROR, "pMinor = NULL!");
    return LUMO_RC_FAILURE;
  }
  std::string text;
  // This value arrives as text, so the number pointer is null and the string is filled instead.
  int rc = readRequest(WT0C, nullptr, &text);
  if (rc != 0) return rc;
  // "8.60": the number at the start, then the number after the one character
  // that ends it.
  char* end = nullptr;
  // For "8.60" end stops at the dot, giving 8 and 60. For "8" it stops at the terminating zero and
  // the minor number is 0. Text that does not start with a number gives major 0.
  versionMajor_ = static_cast<DWORD>(std::strtoul(text.c_str(), &end, 10));
  versionMinor_ = *end ? static_cast<DWORD>(std::strtoul(end + 1, nullptr, 10)) : 0;
  *major = versionMajor_;
  *minor = versionMinor_;
  return 0;
}

int LumoDevice::getVersion(DWORD* major, DWORD* minor) {
  log(kModule, LOG_DEBUG, "LumoDevice::getVersion()");
  // Major 0 marks the version as unknown. Once it is known, clearPage() can choose its way without
  // another request.
  if (versionMajor_ == 0) return queryVersion(major, minor);
  if (!major || !minor) {
    log(kModule, LOG_ERROR, !major ? "pMajor = NULL!" : "pMinor = NULL!");
    return LUMO_RC_FAILURE;
  }
  *major = versionMajor_;
  *minor = versionMinor_;
  return 0;
}
