// The receiver of a Profibus card (see pb_receiver.h).
#include "links/profibus/pb_receiver.h"

#include "settings/config_driver.h"
#include "links/profibus/profibus.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "device/tavo_device.h"
#include "links/link_device_directory.h"
#include "tavo_error_log.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"

// Fetches telegrams from a card in a loop and passes each to a delivery callback. Run turns the
// fetched bytes into a telegram, and Deliver either gives it away or logs and frees it, so
// ownership ends there in both cases. The callback made here holds the directory by reference, so
// the directory must outlive the receiver that uses it.
CPbDelivery TavoProfibusDelivery(CTavoLinkDeviceDirectory& devices) {
  return [&devices](INT linkAddress, INT cardNumber, CTavoTel* tel) {
    return devices.ForwardToProfibusDevice(linkAddress, cardNumber, tel);
  };
}

CPbReceiver::CPbReceiver(INT cardNumber, CProfibus* profibus, CPbDelivery deliver)
    : cardNumber_(cardNumber), profibus_(profibus), deliver_(std::move(deliver)) {
}

CPbReceiver::~CPbReceiver() {
  Kill();  // the thread must not outlive the members it uses
}

DWORD CPbReceiver::Run() {
  const CTavoConfigDriver* driver = TavoConfigDriverGet();
  // Read once as the thread starts; a later change of the setting does not reach a running loop.
  const bool diagnosis = driver && driver->GetPbDiagnose();
  TYtelFlussKont flow{};
  flow.timeout = kFlowTimeout;
  flow.retryLimit = kFlowRetryLimit;

  while (!IsTerminationRequested()) {
    TavoPbReceived received;
    const WORD r = profibus_->mf_lTelPcGetQueueData(kReceiveQueue, &flow, &received);
    if (r == 0) {
      const auto length = static_cast<WORD>(received.data.size());
      // Checked before a telegram is created, because Deliver reads the sender from the header.
      if (length < TAVO_TEL_HEADER_SIZE) {
        // No sender address to route by: nothing to make a telegram of.
        TavoLogAt(platform::format("CPbReceiver::Run(): %u bytes are too short for a telegram",
                                 static_cast<unsigned>(length)).c_str(), TAVO_LOG_ERROR, false, -1);
        continue;
      }
      CTavoTel* tel = TavoCreateTel(1, length);
      if (!tel) {
        TavoLogAt("No telegramm received", TAVO_LOG_ERROR, true, -1);
        continue;
      }
      tel->SetContent(received.data.data(), length);
      Deliver(tel);
      continue;
    }
    // An empty queue is the normal idle answer and goes straight back to the termination test;
    // only real failures are slowed down, so that a lasting one does not spin.
    if (r != COMDPR_QUEUE_EMPTY && !diagnosis) platform::sleep_ms(kFailurePauseMs);
  }
  return kExitCode;
}

void CPbReceiver::Deliver(CTavoTel* tel) {
  WORD word = 0;
  BYTE sender = 0;
  BYTE recipient = 0;
  tel->GetHeader(&word, &sender, &recipient);
  // The sender's bus address serves as the link address of the lookup. Without a callback, the
  // telegram is treated like one from an unknown device.
  if (deliver_ && deliver_(sender, cardNumber_, tel)) return;  // the device owns it now
  TavoLogAt("CPbReceiver::Run(): unknown device", TAVO_LOG_ERROR, true, -1);
  TavoLogTel(tel);
  TavoFreeTel(tel);
}
