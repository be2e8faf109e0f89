// The two requests a device start sends to find out that the device answers:
// the software-version request (0x970C "1") and, for devices older than 6.6, the
// weight-dimension request (0x0120). Both use the device's own channel traffic
// and give the channel back in every case, so a silent device holds no channel.
#include <cctype>

#include "platform/text.h"
#include "device/tavo_device.h"
#include "tavo_error_log.h"
#include "linkhost/tavo_driver_results.h"
#include "tavo_tel.h"
#include "tavo_tel_parser.h"
#include "tavo_tel_codes.h"

namespace {

// Each probe builds a telegram, sends it through the device's Send, which reports the channel
// used, and waits up to 30 seconds for one reply on that channel. The channel is aborted before
// the reply is examined, so a timeout and an answer take the same way out. CommandOf reads the
// reply's first code, and that code decides whether the reply is the wanted value or a status that
// becomes the probe's result. The reply is freed at the end of both probes.
constexpr DWORD kReplyTimeoutMs = 30000;

// Starts reading from the beginning and answers 0 when no word can be read, so a reply without a
// code matches none of the commands that the callers test for.
WORD CommandOf(CTavoTel* tel) {
  WORD code = 0;
  tel->StartRead();
  if (!tel->GetWord(&code)) return 0;
  return code;
}

}  // namespace

// Makes one comparable number: the part before the dot times 10000 plus the fraction as four
// digits. "6.6" gives 6 * 10000 + 6000 = 66000. Without a leading digit the first part is 0, and
// without a dot the fraction is 0.
DWORD CTavoDevice::ParseSoftwareVersion(const std::string& text) {
  DWORD major = 0;
  size_t i = 0;
  // Nine digits at most, so the product stays inside 32 bits' reach of sense.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i < 9; ++i) {
    major = major * 10 + static_cast<DWORD>(text[i] - '0');
  }
  DWORD fraction = 0;
  const size_t dot = text.find('.');
  if (dot != std::string::npos) {
    int digits = 0;
    // Digits after the fourth are dropped, so the fraction stays below 10000 and cannot carry into
    // the major number.
    for (size_t j = dot + 1; j < text.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(text[j]));
         ++j, ++digits) {
      fraction = fraction * 10 + static_cast<DWORD>(text[j] - '0');
    }
    // Pads on the right, because the digits are decimal places: ".6" becomes 6000 and ".05"
    // becomes 500, so 6.6 ranks above 6.05.
    for (; digits < 4; ++digits) fraction *= 10;
  }
  return major * 10000 + fraction;
}

// *version is written only on the branch for a version reply; on every other path it keeps the
// caller's value.
WORD CTavoDevice::ReadTavoSoftwareVersion(DWORD* version) {
  TavoLogAt("CTavoDevice::ReadTavoSoftwareVersion() ...", TAVO_LOG_DEBUG);
  CTavoTel* request = CreateTel(0, 200);
  if (!request) {
    TavoLogAt("CTavoDevice::ReadTavoSoftwareVersion() ... UTI_GETBUF_E", TAVO_LOG_DEBUG);
    return TAVO_RC_NO_TELEGRAM;
  }
  request->PutTCom(TAVO_CMD_SOFTWARE_VERSION, "1", 0);
  int channel = 0;
  WORD rc = Send(&channel, request, INFINITE);
  TavoLogAt(platform::format("CTavoDevice::ReadTavoSoftwareVersion() ... SendRequest() -> rc=%d", rc), TAVO_LOG_DEBUG);
  if (rc == 0) {
    CTavoTel* reply = nullptr;
    BOOL more = FALSE;
    const WORD received = Receive(channel, &reply, &more, kReplyTimeoutMs);
    TavoLogAt(platform::format("CTavoDevice::ReadTavoSoftwareVersion() ... ReceiveResponse() -> rc=%d", received), TAVO_LOG_DEBUG);
    AbortChannel(channel);
    // The reply pointer decides here, not the number Receive returned, which is only logged: no
    // telegram counts as a timeout whatever the cause.
    if (!reply) {
      rc = TAVO_RC_TIMEOUT;
    } else {
      const WORD command = CommandOf(reply);
      if (command == TAVO_CMD_QUIT_LIST) {
        WORD status = 0;
        WORD debug = 0;
        reply->IsAck(nullptr, &status, &debug);
        // The device answered with a quit list instead of a version, so its status becomes the
        // result of the call.
        rc = status;
        TavoLogAt(platform::format("CTavoDevice::ReadTavoSoftwareVersion(): read version failed, error %d debug %d",
                             static_cast<int>(static_cast<SHORT>(status)), static_cast<int>(static_cast<SHORT>(debug))), TAVO_LOG_MAX);
      } else if (command == TAVO_CMD_SOFTWARE_VERSION) {
        std::string text;
        reply->GetTxt(text);
        *version = ParseSoftwareVersion(text);
        rc = 0;
      } else {
        rc = TAVO_RC_UNKNOWN_REPLY;
        TavoLogAt("CTavoDevice::ReadTavoSoftwareVersion(): unknown tel received", TAVO_LOG_MAX, true);
      }
      FreeTel(reply);
    }
  }
  if (rc != 0) {
    TavoLogAt(platform::format("CTavoDevice::ReadTavoSoftwareVersion(): error %d", rc), TAVO_LOG_MAX);
  }
  return rc;
}

WORD CTavoDevice::ReadWeightDim(WORD* value) {
  CTavoTel* request = CreateTel(0, 200);
  if (!request) return TAVO_RC_NO_TELEGRAM;
  request->PutWCom(TAVO_CMD_WEIGHT_DIM, 0x0000);
  int channel = 0;
  WORD rc = Send(&channel, request, INFINITE);
  if (rc != 0) return rc;
  CTavoTel* reply = nullptr;
  BOOL more = FALSE;
  // The result of Receive is not kept; a reply that is still null afterwards is reported as the
  // timeout.
  Receive(channel, &reply, &more, kReplyTimeoutMs);
  AbortChannel(channel);
  if (!reply) return TAVO_RC_TIMEOUT;
  const WORD command = CommandOf(reply);
  WORD status = 0;
  const bool ack = reply->IsAck(nullptr, &status, nullptr);
  // The status counts only when the reply is a status list or a quit list; a reply with any other
  // command gives 0.
  rc = (command == TAVO_CMD_STATUS_LIST || command == TAVO_CMD_QUIT_LIST) ? status : 0;
  // An acknowledgement carries no dimension to read, so the operand of the weight-dimension
  // command is looked up only in other replies.
  if (!ack) {
    CTavoTelGetOp op;
    op.GetOp(reply, TAVO_CMD_WEIGHT_DIM, value);
  }
  FreeTel(reply);
  return rc;
}
