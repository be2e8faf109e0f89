// The link factory (see tavo_link_factory.h).
#include "links/tavo_link_factory.h"

#include "settings/config_driver.h"
#include "settings/config_files.h"
#include "platform/text.h"
#include "device/tavo_device.h"
#include "tavo_error_log.h"
#include "links/tavo_link.h"
#include "device/tavo_log_device.h"

CTavoLinkFactory& CTavoLinkFactory::GetInstance() {
  static CTavoLinkFactory factory;
  return factory;
}

CTavoLinkFactory::CTavoLinkFactory()
    : socketLock_(std::make_unique<CTavoCriticalSection>()), modemLock_(std::make_unique<CTavoCriticalSection>()) {
  if (const CTavoConfigDriver* driver = TavoConfigDriverGet()) {
    sharedReceiverMode_ = driver->GetUseTcpReceiveWorkers();
  }
}

CTavoLinkFactory::~CTavoLinkFactory() {
  // Sockets need no ending on this system. The pool's modems go with modems_;
  // the shared receivers still listed are stopped before they are deleted.
  for (auto& [port, shared] : receivers_) {
    if (shared.receiver) shared.receiver->Stop();
  }
  if (modemPool_) {
    while (modemPool_->Get()) {
    }
  }
}

void CTavoLinkFactory::RegisterSerialThreads(CTavoLinkComThreads threads) { serialThreads_ = std::move(threads); }
void CTavoLinkFactory::RegisterProfibus(CTavoProfibusKind kind) { profibus_ = std::move(kind); }
void CTavoLinkFactory::RegisterTcp(CTavoTcpKind kind) { tcp_ = std::move(kind); }
void CTavoLinkFactory::RegisterModem(CTavoModemLinkCreator create) { modem_ = std::move(create); }
void CTavoLinkFactory::RegisterKind(INT linkType, CTavoLinkKind kind) {
  if (kind.create) {
    kinds_[linkType] = std::move(kind);
  } else {
    kinds_.erase(linkType);
  }
}

void CTavoLinkFactory::SetLinkCreator(INT linkType, CTavoLinkCreator create) {
  if (create) {
    replaced_[linkType] = std::move(create);
  } else {
    replaced_.erase(linkType);
  }
}

WORD CTavoLinkFactory::NotAvailable(INT linkType) {
  TavoLogDevice(platform::format("CTavoLinkFactory::CreateLink(): link type %d not available", linkType), __FILE__,
                __LINE__, true, nullptr, TAVO_LOG_ERROR);
  return 300;
}

WORD CTavoLinkFactory::Adopt(std::unique_ptr<CTavoLink> made, LinkRecord record, CTavoLink** link) {
  *link = made.release();
  {
    std::lock_guard guard(recordLock_);
    links_[*link] = record;
  }
  return (*link)->Init();
}

WORD CTavoLinkFactory::CreateLink(CTavoConfigLink* settings, CTavoLink** link) {
  *link = nullptr;
  if (!settings) return NotAvailable(0);
  const CTavoDevice* device = settings->GetDevice();
  const INT linkType = device ? device->GetLinkType() : settings->GetTyp();

  if (auto it = replaced_.find(linkType); it != replaced_.end()) {
    auto made = it->second(*settings);
    if (!made) return NotAvailable(linkType);
    return Adopt(std::move(made), LinkRecord{LinkClass::kReplaced}, link);
  }
  if (auto it = kinds_.find(linkType); it != kinds_.end()) {
    auto made = it->second.create(*settings);
    if (!made) return NotAvailable(linkType);
    LinkRecord record{LinkClass::kRegistered};
    record.linkType = linkType;
    return Adopt(std::move(made), record, link);
  }
  switch (linkType) {
    case TAVO_LINK_PROFIBUS: return CreateProfibus(settings, link);
    case TAVO_LINK_TCPIP: return CreateTcp(settings, link);
    case TAVO_LINK_MODEM: return CreateModem(settings, link);
    case TAVO_LINK_USB: return NotAvailable(linkType);
    default: {
      auto* com = dynamic_cast<CTavoConfigLinkCom*>(settings);
      if (!com) return NotAvailable(linkType);
      return Adopt(std::make_unique<CTavoLinkCom>(com, serialThreads_), LinkRecord{LinkClass::kSerial}, link);
    }
  }
}

WORD CTavoLinkFactory::CreateProfibus(CTavoConfigLink* settings, CTavoLink** link) {
  auto* pb = dynamic_cast<CTavoConfigLinkPb*>(settings);
  if (!pb || !profibus_.createCard || !profibus_.createLink) return NotAvailable(TAVO_LINK_PROFIBUS);
  const INT number = pb->GetKarte();
  auto it = cards_.find(number);
  if (it == cards_.end()) {
    auto card = profibus_.createCard(number);
    if (!card) return NotAvailable(TAVO_LINK_PROFIBUS);
    it = cards_.emplace(number, std::move(card)).first;
  }
  CTavoLinkCard& card = *it->second;
  auto made = profibus_.createLink(*pb, card);
  if (!made) {
    if (card.GetUserCount() == 0) cards_.erase(it);
    return NotAvailable(TAVO_LINK_PROFIBUS);
  }
  *link = made.release();
  {
    std::lock_guard guard(recordLock_);
    links_[*link] = LinkRecord{LinkClass::kProfibus, number};
  }
  // A card that does not start leaves the link created and unstarted; the device
  // releases it.
  if (const WORD rc = card.AddRef(); rc != 0) return rc;
  return (*link)->Init();
}

WORD CTavoLinkFactory::CreateTcp(CTavoConfigLink* settings, CTavoLink** link) {
  auto* tcp = dynamic_cast<CTavoConfigLinkTcp*>(settings);
  if (!tcp || !tcp_.createLink || (sharedReceiverMode_ && !tcp_.createReceiver)) return NotAvailable(TAVO_LINK_TCPIP);
  InitTcp();
  LinkRecord record{LinkClass::kTcp};
  INT receivePort = tcp->GetEmpfPort();
  if (sharedReceiverMode_) {
    auto it = receivers_.find(receivePort);
    if (it != receivers_.end()) {
      ++it->second.users;
    } else {
      auto receiver = tcp_.createReceiver(receivePort);
      if (!receiver) return NotAvailable(TAVO_LINK_TCPIP);
      if (const WORD rc = receiver->Start(); rc != 0) return rc;
      receivePort = receiver->GetPort();
      it = receivers_.emplace(receivePort, SharedReceiver{std::move(receiver), 1}).first;
    }
    record.receivePort = receivePort;
  }
  auto made = tcp_.createLink(*tcp, !sharedReceiverMode_, receivePort);
  if (!made) {
    if (record.receivePort >= 0) {
      auto it = receivers_.find(record.receivePort);
      if (--it->second.users == 0) {
        it->second.receiver->Stop();
        receivers_.erase(it);
      }
    }
    return NotAvailable(TAVO_LINK_TCPIP);
  }
  return Adopt(std::move(made), record, link);
}

WORD CTavoLinkFactory::CreateModem(CTavoConfigLink* settings, CTavoLink** link) {
  auto* modemSettings = dynamic_cast<CTavoConfigLinkModem*>(settings);
  if (!modemSettings || !modem_) return NotAvailable(TAVO_LINK_MODEM);
  InitModem();
  CTavoModem* modem = nullptr;
  {
    std::lock_guard guard(*modemLock_);
    if (modemPoolBuilt_) modem = static_cast<CTavoModem*>(modemPool_->Get());
  }
  if (!modem) return 114;
  auto made = modem_(*modemSettings, *modem);
  if (!made) {
    modemPool_->PutHead(modem);
    return NotAvailable(TAVO_LINK_MODEM);
  }
  return Adopt(std::move(made), LinkRecord{LinkClass::kModem, 0, -1, modem}, link);
}

WORD CTavoLinkFactory::ReleaseLink(CTavoLink* link) {
  if (!link) return 0;
  LinkRecord record;
  {
    std::lock_guard guard(recordLock_);
    if (auto it = links_.find(link); it != links_.end()) {
      record = it->second;
      links_.erase(it);
    }
  }
  const WORD result = link->Exit();
  bool dropCard = false;
  switch (record.linkClass) {
    case LinkClass::kProfibus:
      if (auto it = cards_.find(record.cardNumber); it != cards_.end()) {
        it->second->Release();
        dropCard = it->second->GetUserCount() == 0;
      }
      break;
    case LinkClass::kTcp:
      if (auto it = receivers_.find(record.receivePort); it != receivers_.end()) {
        it->second.receiver->CloseWorkersOf(link->GetDevice());
        if (--it->second.users <= 0) {
          it->second.receiver->Stop();
          receivers_.erase(it);
        }
      }
      break;
    case LinkClass::kModem:
      if (record.modem) {
        std::lock_guard guard(*modemLock_);
        modemPool_->Put(record.modem);
      }
      break;
    case LinkClass::kRegistered:
      if (auto it = kinds_.find(record.linkType); it != kinds_.end() && it->second.release) {
        it->second.release(*link);
      }
      break;
    default: break;
  }
  delete link;
  // The card goes only after the last link that used it.
  if (dropCard) cards_.erase(record.cardNumber);
  return result;
}

bool CTavoLinkFactory::ProbeModem(INT number) {
  const auto file = TavoConfigFilePath(kTavoModemFileName);
  if (!file) return false;
  return TavoProfileInt(platform::format("Modem_%d", number).c_str(), "port", 0, *file) != 0;
}

void CTavoLinkFactory::InitModem() {
  std::lock_guard guard(*modemLock_);
  if (modemPoolBuilt_) return;
  if (!modemPool_) modemPool_ = std::make_unique<CTavoPendQueue>();
  for (INT n = modemCount_ + 1; ProbeModem(n); ++n) {
    modemCount_ = n;
    auto settings = std::make_unique<CTavoConfigModem>(n);
    settings->Read();
    modems_.push_back(std::make_unique<CTavoModem>(std::move(settings)));
    modemPool_->Put(modems_.back().get());
  }
  if (modemCount_ > 0) {
    modemPoolBuilt_ = true;
  } else {
    TavoLogDevice("CTavoLinkFactory::InitModem failed", __FILE__, __LINE__, true, nullptr, TAVO_LOG_ERROR);
  }
}

void CTavoLinkFactory::InitTcp() {
  std::lock_guard guard(*socketLock_);
  // The sockets of this system need no start; the flag keeps the bookkeeping.
  socketsStarted_ = true;
}

INT CTavoLinkFactory::GetModemCount() {
  InitModem();
  std::lock_guard guard(*modemLock_);
  return modemCount_;
}

CTavoLinkCard* CTavoLinkFactory::FindCard(INT cardNumber) const {
  auto it = cards_.find(cardNumber);
  return it == cards_.end() ? nullptr : it->second.get();
}

CTavoSharedReceiver* CTavoLinkFactory::FindSharedReceiver(INT port) const {
  auto it = receivers_.find(port);
  return it == receivers_.end() ? nullptr : it->second.receiver.get();
}

LONG CTavoLinkFactory::GetSharedReceiverUsers(INT port) const {
  auto it = receivers_.find(port);
  return it == receivers_.end() ? 0 : it->second.users;
}
