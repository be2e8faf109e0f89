// Start-up of the printer: finding its mode (industrial, answering frames, or
// Epson, silent until reset) and switching it from Epson to industrial mode.
#include <chrono>
#include <thread>

#include "common/slim_errors.h"
#include "common/slim_log.h"
#include "engine/lumo58_mon.h"

namespace {
void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
const Lumo58Frame kReset = {LUMO58_ESC, 0x40};
constexpr DWORD kResetWriteMs = 500;
constexpr DWORD kModePollMs = 100;
}  // namespace

// Runs at the first status read or job start and does its work once; later calls answer SLIM_OK at
// once, whatever the first one returned.
WORD CLumo58Mon::InitLumo58() {
  if (initialised_) return SLIM_OK;
  SLIM_DEBUG("CLumo58Mon::InitLumo58(%ld) ...", static_cast<long>(timeout_));
  WORD r = SLIM_OK;
  // A USB printer is not asked for its mode, so it keeps this default and goes through the switch
  // sequence below.
  int mode = LUMO58_MODE_EPSON;
  if (port_->IsUsb()) {
    SLIM_DEBUG("CLumo58Mon::InitLumo58() ... is USB");
  } else {
    SLIM_DEBUG("CLumo58Mon::InitLumo58() ... get mode");
    LONG limit = -1;
    r = GetMode(&mode, &limit);
  }
  if (r != SLIM_OK) {
    SLIM_DEBUG("CLumo58Mon::InitLumo58() ... failed to determine mode!");
  } else if (mode == LUMO58_MODE_INDUSTRY) {
    SLIM_DEBUG("CLumo58Mon::InitLumo58() ... mode: INDUSTRY");
  } else {
    SLIM_DEBUG("CLumo58Mon::InitLumo58() ... switch EPSON -> INDUSTRY");
    const DWORD rate = port_->GetBaudRate(LUMO58_SET_INDUSTRY);
    // A rate without an index in the table falls back to index 4.
    const int index = Lumo58RateIndex(rate) < 0 ? 4 : Lumo58RateIndex(rate);
    const struct {
      Lumo58Frame frame;
      const char* text;
    } steps[] = {
        {kReset, "CLumo58Mon::InitLumo58() ...... LUMO58_EPSON_INIT (Epson Mode)"},
        {kReset, "CLumo58Mon::InitLumo58() ...... LUMO58_EPSON_INIT (Pixel Mode)"},
        {{LUMO58_ESC, 0x69, static_cast<BYTE>(index)}, "CLumo58Mon::InitLumo58() ...... LUMO58_EPSON_INDUSTRIAL"},
    };
    // The order matters: both resets go out before the switch command, whose last byte is the rate
    // index. The first failed write or a used-up time-out ends the sequence.
    for (const auto& step : steps) {
      r = CheckTimeout(r);
      if (r != SLIM_OK) break;
      SLIM_DEBUG("%s", step.text);
      r = WriteFrame(step.frame, "InitLumo58()");
      r = CheckTimeout(r);
    }
    if (r == SLIM_OK) {
      SLIM_DEBUG("CLumo58Mon::InitLumo58() ...... set new baud-rate %d", static_cast<int>(rate));
      // The printer gets its time to switch before the line changes under it, so
      // the switch command is not cut off by closing the port.
      Pause(200);
      port_->Exit();
      r = port_->Init();
      if (r == SLIM_OK) {
        // Polls up to ten times and stops at the first good answer; if none comes, r keeps the
        // last poll's error and the mode counts as unknown.
        for (int i = 0; i < 10; ++i) {
          r = PollWithin(kModePollMs);
          if (r == SLIM_OK) break;
        }
      }
    }
    if (r == SLIM_OK) {
      SLIM_DEBUG("CLumo58Mon::InitLumo58() ... mode: INDUSTRY");
    } else {
      SLIM_DEBUG("CLumo58Mon::InitLumo58() ... mode: unknown");
      SLIM_DEBUG("CLumo58Mon::InitLumo58()     : Unknown mode");
    }
  }
  r = CheckTimeout(r);
  if (r == SLIM_OK) {
    SLIM_DEBUG("CLumo58Mon::InitLumo58() ... check state");
    // Fills statusArea_, whose first byte ProcessPSL_03 turns into the printer state.
    r = GetLumo58State();
  }
  initialised_ = true;  // never again, even after a failure
  return r;
}

// Polls at the current line settings first and resets the printer only when that fails. A
// *rateLimit of -1 tries every rate, otherwise faster ones are skipped; on success after a reset
// it holds the rate found. *mode is left alone on failure.
WORD CLumo58Mon::GetMode(int* mode, LONG* rateLimit) {
  if (*rateLimit == -1) SLIM_DEBUG("CLumo58Mon::GetMode() ... checking for all baudrates");
  else SLIM_DEBUG("CLumo58Mon::GetMode() ... checking for baudrates <= %d baud", static_cast<int>(*rateLimit));
  SLIM_DEBUG("CLumo58Mon::GetMode() ...");
  // Leftover input must go first, or the poll could take an old byte for its answer.
  port_->Purge();
  WORD r = PollWithin(kModePollMs);
  bool industrial = false;
  if (r == SLIM_OK) {
    SLIM_DEBUG("CLumo58Mon::GetMode() ... welcome back!");
    industrial = true;
  } else {
    SLIM_DEBUG("CLumo58Mon::GetMode() ... send reset command");
    // WriteFrame takes its time-out from timeout_, so the request's own value is set aside during
    // the resets and put back before the rates are tried.
    const LONG saved = timeout_;
    timeout_ = kResetWriteMs;
    // The printer's line settings are not known here, so the reset is sent under each of the three
    // sets. Write results are ignored because the polls below decide.
    for (int set : {LUMO58_SET_INDUSTRY, LUMO58_SET_PIXEL, LUMO58_SET_EPSON}) {
      port_->Purge();
      if (port_->Set(set, -1) == SLIM_OK) WriteFrame(kReset, "GetMode()");
      Pause(200);
    }
    port_->Purge();
    if (port_->Set(LUMO58_SET_INDUSTRY, -1) == SLIM_OK) WriteFrame({LUMO58_ESC, 0x69, 0x00}, "GetMode()");
    timeout_ = saved;
    SLIM_DEBUG("CLumo58Mon::GetMode() ... check");
    r = SLIM_OK;
    // Walks the rate table from its last entry to its first and stops at the first rate that
    // answers.
    for (auto it = kLumo58Rates.rbegin(); it != kLumo58Rates.rend(); ++it) {
      if (*rateLimit != -1 && *it > static_cast<DWORD>(*rateLimit)) continue;
      port_->Purge();
      r = port_->Set(LUMO58_SET_INDUSTRY, static_cast<LONG>(*it));
      if (r == SLIM_OK) r = PollWithin(kModePollMs);
      if (r == SLIM_OK) {
        *rateLimit = static_cast<LONG>(*it);
        industrial = true;
        break;
      }
    }
    // Silence at the last rate tried is no error: it means Epson mode, which does not answer
    // polls. Another error from that last try, such as SLIM_ERR_ANSWER, stays and makes the
    // detection fail.
    if (r == SLIM_ERR_TIMEOUT) r = SLIM_OK;
    port_->Purge();
  }
  if (r != SLIM_OK) {
    SLIM_NORMAL("CLumo58Mon::GetMode() ... could not detect mode!");
  } else if (industrial) {
    SLIM_DEBUG("CLumo58Mon::GetMode() ... INDUSTRIAL");
    *mode = LUMO58_MODE_INDUSTRY;
  } else {
    SLIM_DEBUG("CLumo58Mon::GetMode() ... EPSON");
    *mode = LUMO58_MODE_EPSON;
    *rateLimit = static_cast<LONG>(port_->GetBaudRate(LUMO58_SET_EPSON));
    // Leaves the line on the Epson settings, so that the resets and the switch command InitLumo58
    // sends next go out at the Epson rate.
    port_->Set(LUMO58_SET_EPSON, *rateLimit);
  }
  return r;
}
