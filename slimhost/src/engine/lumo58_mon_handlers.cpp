// The engine's handlers: what each command code does, for reads and writes, and
// the two list commands (sequence and pixel block).
#include <cstdlib>

#include "common/slim_errors.h"
#include "common/slim_log.h"
#include "engine/lumo58_mon.h"

namespace {
constexpr std::initializer_list<WORD> kSkippedWrites = {0x016C, 0x0197, 0x019B, 0x01A9, 0x01E8,
                                                        0x025F, 0x0269, 0x0270, 0x0297, 0x029A};
bool Skipped(WORD code) {
  for (WORD c : kSkippedWrites)
    if (c == code) return true;
  return false;
}
}  // namespace

WORD CLumo58Mon::Dispatch(WORD code, WORD access, CTavoTel* request, bool* handled) {
  *handled = true;
  if (access == 0) {
    switch (code) {
      case 0x3203: return ProcessPSL_03();
      case 0xA204: return ProcessXCL_04();
      case 0x970C: return GetVersion();
      case 0x02C6: longAnswer_ = 0; return SLIM_OK;
      case 0x017F: wordAnswer_ = 100; return SLIM_OK;
      case 0x019B: wordAnswer_ = 0; return SLIM_OK;
      default: *handled = false; return SLIM_OK;  // write-only code read: nothing to do
    }
  }
  switch (code) {
    case 0x6618: return ProcessPixelBlock(request);
    case 0x4601: return ProcessSequence(request);
    case 0x02C6: {
      DWORD v = 0;
      return ReadLong(request, &v) ? _ProcessGGL_C6(v) : SLIM_ERR_INVALID_DATA;
    }
    case 0xA206: {
      DWORD v = 0;
      return ReadLong(request, &v) ? _ProcessXCL_06(v) : SLIM_ERR_INVALID_DATA;
    }
    case 0xA205:
    case 0xA207: {
      DWORD v = 0;
      if (!ReadLong(request, &v)) return SLIM_ERR_INVALID_DATA;
      if (v != port_->GetFileHandle()) return SLIM_ERR_HANDLE;
      // Nothing is sent for a page clear; the image ends, so the page written
      // next starts with a cleared pixel memory.
      if (code == 0xA207) imageSetUp_.reset();
      return SLIM_OK;
    }
    case 0x02AE:
    case 0x022A:
    case 0x022D:
    case 0x01A2:
      return WriteCommand(code, request);
    default:
      if (!Skipped(code)) *handled = false;  // read-only code written: acknowledged
      return SLIM_OK;
  }
}

WORD CLumo58Mon::WriteCommand(WORD code, CTavoTel* request) {
  if (code == 0x01A2) {
    WORD v = 0;
    return ReadWord(request, &v) ? _ProcessGGW_A2(v) : SLIM_ERR_INVALID_DATA;
  }
  DWORD v = 0;
  if (!ReadLong(request, &v)) return SLIM_ERR_INVALID_DATA;
  if (code == 0x022D) {
    pendingValue_ = static_cast<LONG>(v);
    valuePending_ = true;
    return SLIM_OK;
  }
  return Offset(code, static_cast<LONG>(v));
}

WORD CLumo58Mon::Offset(WORD code, LONG value) {
  const long long magnitude = std::llabs(static_cast<long long>(value));
  BYTE b = static_cast<BYTE>((magnitude > 254 ? 254 : magnitude) / 2);
  if (value >= 0) b = static_cast<BYTE>(b + 0x80);
  (code == 0x02AE ? offsetA_ : offsetB_) = b;
  return WriteOffset();
}

WORD CLumo58Mon::ProcessPSL_03() {
  SLIM_DEBUG("CLumo58Mon::ProcessPSL_03()");
  WORD r = InitLumo58();
  r = CheckTimeout(r);
  if (r == SLIM_OK && !pixelMemoryReady_) r = GetLumo58State();
  const BYTE first = statusArea_[0];
  const DWORD state = (first & 0x01) ? 2 : (first & 0x04) ? 3 : 0;
  longAnswer_ = static_cast<DWORD>(device_.nummer) * 65536u + state;
  return r;
}

WORD CLumo58Mon::ProcessXCL_04() {
  SLIM_DEBUG("CLumo58Mon::ProcessXCL_04()");
  offsetA_ = offsetB_ = 0;
  imageSetUp_.reset();  // a new job: its first block starts a new image
  const WORD r = InitLumo58();
  if (r == SLIM_OK) longAnswer_ = port_->GetFileHandle();
  return r;
}

WORD CLumo58Mon::GetVersion() {
  versionText_ = "8.00  lumo58 ";
  if (CheckTimeout(SLIM_OK) != SLIM_OK) return SLIM_OK;
  SLIM_DEBUG("LUMO-58 get version ...");
  versionReply_.clear();
  if (WriteFrame(Lumo58VersionFrame(), "GetVersion()") == SLIM_OK && ReadETB() == SLIM_OK) {
    SLIM_DEBUG("LUMO-58 returns '%s'", versionReply_.c_str());
    if (versionReply_.empty()) SLIM_ERROR("Can't detect version information!");
  }
  return SLIM_OK;  // the client always gets the fixed text
}

WORD CLumo58Mon::_ProcessGGL_C6(DWORD value) {
  lineCount_ = static_cast<WORD>(value * 8);
  if (!valuePending_) return SLIM_OK;
  const BYTE v = static_cast<BYTE>(pendingValue_ / 2);
  valuePending_ = false;
  WORD r = WriteFrame(Lumo58ValueFrame(v), "_ProcessGGL_C6()");
  r = CheckTimeout(r);
  if (r == SLIM_OK) r = ReadETB();
  return r;
}

WORD CLumo58Mon::_ProcessGGW_A2(WORD value) {
  WORD r = WriteFrame(Lumo58ModeFrame(value), "_ProcessGGW_A2()");
  r = CheckTimeout(r);
  if (r == SLIM_OK) r = ReadETB();
  return r;
}

WORD CLumo58Mon::_ProcessXCL_06(DWORD value) {
  if (value != port_->GetFileHandle()) return SLIM_ERR_HANDLE;
  WORD r = SLIM_OK;
  if (!imageEnded_) {
    imageEnded_ = true;
    r = EndTel();
  }
  pixelMemoryReady_ = false;
  imageSetUp_.reset();
  r = CheckTimeout(r);
  if (r == SLIM_OK) r = WriteFrame(Lumo58PrintFrame(), "_ProcessXCL_06()");
  r = CheckTimeout(r);
  if (r == SLIM_OK) r = ReadETB();
  r = CheckTimeout(r);
  r = WaitWhileBusy(r);
  // Whatever came before, the printer's state after printing decides.
  r = GetLumo58State();
  const BYTE first = statusArea_[0];
  if (first != 0 && first != 0x40) return SLIM_ERR_PRINT_STATUS;
  return r;
}

WORD CLumo58Mon::WalkList(CTavoTel* request, const std::function<WORD(WORD code, size_t at)>& serve) {
  if (!request->GetVOpBegin()) return SLIM_ERR_INVALID_DATA;
  WORD r = SLIM_OK;
  while (r == SLIM_OK && request->ReadOffset() < request->ReadLimit()) {
    r = CheckTimeout(r);
    if (r != SLIM_OK) break;
    const size_t at = request->ReadOffset();
    WORD code = 0;
    if (!ReadWord(request, &code)) { r = SLIM_ERR_INVALID_DATA; break; }
    listOperand_ = code;
    if (code == TAVO_CODE_LIST_END) break;
    r = serve(code, at);
  }
  request->GetVOpEnd();
  return r;
}

WORD CLumo58Mon::ProcessSequence(CTavoTel* request) {
  return WalkList(request, [&](WORD code, size_t at) -> WORD {
    if (code == 0x022A || code == 0x022D || code == 0x02AE || code == 0x01A2) return WriteCommand(code, request);
    if (!Skipped(code)) return SLIM_ERR_UNKNOWN_CODE;
    request->SetReadOffset(at);
    return request->SkipCom() ? SLIM_OK : SLIM_ERR_INVALID_DATA;
  });
}

WORD CLumo58Mon::ProcessPixelBlock(CTavoTel* request) {
  return WalkList(request, [&](WORD code, size_t at) -> WORD {
    WORD r = SLIM_OK;
    DWORD v = 0;
    WORD w = 0;
    switch (code) {
      case 0x621C:
      case 0x610D:
        request->SetReadOffset(at);
        if (!request->SkipCom()) r = SLIM_ERR_INVALID_DATA;
        break;
      case 0x6210:
        if (!ReadLong(request, &v)) r = SLIM_ERR_INVALID_DATA;
        pixelsPerRow_ = static_cast<WORD>(v);
        break;
      case 0x621B:
        if (!ReadLong(request, &v)) { r = SLIM_ERR_INVALID_DATA; break; }
        lineNumber_ = static_cast<LONG>(v) + 1;
        break;
      case 0x6110:
        if (!ReadWord(request, &w)) r = SLIM_ERR_INVALID_DATA;
        compression_ = static_cast<BYTE>(w);
        break;
      case 0x6700:
        r = _ProcessELT_00(request);
        break;
      default:
        r = SLIM_ERR_UNKNOWN_CODE;
    }
    return r;
  });
}

WORD CLumo58Mon::_ProcessELT_00(CTavoTel* request) {
  WORD n = 0;
  if (!ReadWord(request, &n)) return SLIM_ERR_INVALID_DATA;
  const size_t at = request->ReadOffset();
  // Data that is not all there, or does not fit one frame, is refused unsent.
  if (at + n > request->ReadLimit() || n > LUMO58_MAX_PIXEL_DATA) {
    SLIM_ERROR("CLumo58Mon::_ProcessELT_00(): pixel data of %u bytes refused", static_cast<unsigned>(n));
    return SLIM_ERR_INVALID_DATA;
  }
  const BYTE* data = request->Buffer() + at;
  size_t next = at + n;
  if (next < request->ReadLimit() && request->Buffer()[next] == 0x00) ++next;  // the pad byte
  request->SetReadOffset(next);
  const Lumo58Frame pixels = Lumo58PixelFrame(static_cast<WORD>(lineNumber_), data, n);

  // A block starts a new image when none is being built or when it needs a
  // different set-up; its start line does not matter, so the blocks of a page may
  // come in any order (each lands at its own line) and a page whose top lines are
  // blank (absent) still gets its pixel memory cleared and set up.
  const Lumo58ImageSetUp setUp{compression_, pixelsPerRow_, lineCount_};
  newImage_ = !imageSetUp_ || *imageSetUp_ != setUp;
  WORD r = CheckTimeout(SLIM_OK);
  if (newImage_) {
    imageSetUp_.reset();
    imageEnded_ = false;
    r = StartImage(r);
    if (r == SLIM_OK) imageSetUp_ = setUp;
  }
  r = CheckTimeout(r);
  if (r == SLIM_OK) {
    SLIM_DEBUG("fill pixel ram");
    r = WriteFrame(pixels, "_ProcessELT_00()", true);
    r = CheckTimeout(r);
    if (r == SLIM_OK) {
      r = ReadETB();
      if (r != SLIM_OK) {
        CheckTimeout(SLIM_OK);
        EndTel();
      }
    }
  }
  return r;
}

// Clears the printer's pixel memory, switches the rate and sets the memory up for
// the image that begins with the current block.
WORD CLumo58Mon::StartImage(WORD r) {
  if (r == SLIM_OK) {
    SLIM_DEBUG("clear pixel ram");
    r = WriteFrame(Lumo58ClearFrame(lineCount_), "_ProcessELT_00()");
    r = CheckTimeout(r);
    if (r == SLIM_OK) r = ReadETB();
    r = CheckTimeout(r);
    r = WaitWhileBusy(r);
  }
  DWORD rate = 0;
  r = port_->GetBaudRate(&rate);
  bool setUpSent = false;
  if (r == SLIM_OK) {
    SLIM_DEBUG("switch baud rate");
    r = WriteFrame(Lumo58SwitchRateFrame(Lumo58SwitchRateCode(rate)), "_ProcessELT_00()");
    r = CheckTimeout(r);
    if (r == SLIM_OK) r = ReadETB();
    if (r == SLIM_OK) {
      pixelMemoryReady_ = true;
      SLIM_DEBUG("init pixel ram");
      r = WriteFrame(Lumo58SetUpFrame(compression_, pixelsPerRow_, lineCount_), "_ProcessELT_00()");
      setUpSent = r == SLIM_OK;
    }
  }
  r = CheckTimeout(r);
  if (r == SLIM_OK && setUpSent) {
    r = ReadETB();
    if (r != SLIM_OK && !port_->IsUsb()) {
      CheckTimeout(SLIM_OK);
      EndTel();
    }
  }
  return r;
}
