// The serial link kinds (see serial_link_kinds.h).
#include "links/serial/serial_link_kinds.h"
#include "linkhost/tavo_driver_results.h"

#include "device/tavo_log_device.h"
#include "settings/config_files.h"
#include "platform/text.h"
#include "tavo_error_log.h"

// Turns link settings into running link objects, serial or modem, and lends each modem link a
// modem from a shared pool. Settings that do not fit a kind give an empty result, while an
// exhausted pool gives a refusal with its own code. The pool is filled from the modem file on
// first need, and a modem goes back to it when its link is released or its creation fails.
CTavoLinkMade CComLinkKind::Create(CTavoConfigLink& settings) {
  auto* com = dynamic_cast<CTavoConfigLinkCom*>(&settings);
  if (!com || dynamic_cast<CTavoConfigLinkModem*>(&settings)) return {};
  return CTavoLinkMade(std::make_unique<CTavoLinkCom>(com, threads_));
}

CModemLinkKind::CModemLinkKind(CTavoModemLinkCreator create) : create_(std::move(create)) {}

CModemLinkKind::~CModemLinkKind() {
  // The pool holds elements owned by modems_: empty it before they go.
  while (modemPool_.Get()) {
  }
}

CTavoLinkMade CModemLinkKind::Create(CTavoConfigLink& settings) {
  auto* modemSettings = dynamic_cast<CTavoConfigLinkModem*>(&settings);
  if (!modemSettings || !create_) return {};
  InitModem();
  CTavoModem* modem = nullptr;
  {
    std::lock_guard guard(modemLock_);
    if (modemPoolBuilt_) modem = static_cast<CTavoModem*>(modemPool_.Get());
  }
  if (!modem) return CTavoLinkMade::Refused(TAVO_RC_NO_MODEM);
  auto made = create_(*modemSettings, *modem);
  if (!made) {
    // The modem goes back to the head, not the tail, so the failed attempt does not cost it its
    // turn as the oldest free one.
    std::lock_guard guard(modemLock_);
    modemPool_.PutHead(modem);
    return {};
  }
  modemOf_[made.get()] = modem;
  return CTavoLinkMade(std::move(made));
}

void CModemLinkKind::Release(std::unique_ptr<CTavoLink> link) {
  if (auto of = modemOf_.find(link.get()); of != modemOf_.end()) {
    std::lock_guard guard(modemLock_);
    modemPool_.Put(of->second);
    modemOf_.erase(of);
  }
  link.reset();
}

bool CModemLinkKind::ProbeModem(INT number) {
  const auto file = TavoConfigFilePath(kTavoModemFileName);
  if (!file) return false;
  return TavoProfileInt(platform::format("Modem_%d", number).c_str(), "port", 0, *file) != 0;
}

void CModemLinkKind::InitModem() {
  std::lock_guard guard(modemLock_);
  if (modemPoolBuilt_) return;
  // Numbering must be without gaps: with Modem_1, Modem_2 and Modem_4 in the file, the probe of 3
  // ends the loop and only two modems are pooled.
  for (INT n = modemCount_ + 1; ProbeModem(n); ++n) {
    modemCount_ = n;
    auto settings = std::make_unique<CTavoConfigModem>(n);
    settings->Read();
    modems_.push_back(std::make_unique<CTavoModem>(std::move(settings)));
    modemPool_.Put(modems_.back().get());
  }
  // An empty result leaves the flag false, so the next call probes again from number 1.
  if (modemCount_ > 0) {
    modemPoolBuilt_ = true;
  } else {
    TavoLogAt("CTavoLinkFactory::InitModem failed", TAVO_LOG_ERROR, true, nullptr);
  }
}

INT CModemLinkKind::GetModemCount() {
  InitModem();
  std::lock_guard guard(modemLock_);
  return modemCount_;
}

void RegisterModemLinkSettings() {
  CTavoConfigLink::RegisterSettings(TAVO_LINK_MODEM, CTavoConfigLink::MakerOf<CTavoConfigLinkModem>());
}
