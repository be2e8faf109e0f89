// The Profibus link objects (see tavo_link_pb.h).
#include "links/profibus/tavo_link_pb.h"

#include "settings/config_driver.h"
#include "platform/text.h"
#include "device/tavo_device.h"
#include "tavo_error_log.h"

// ---- Card ----------------------------------------------------------------------

CTavoLinkPbCard::CTavoLinkPbCard(INT cardNumber, CPbDelivery deliver)
    : cardNumber_(cardNumber),
      profibus_(std::make_unique<CProfibus>()),
      receiver_(std::make_unique<CPbReceiver>(cardNumber, profibus_.get(), deliver)),
      deliver_(std::move(deliver)) {}

CTavoLinkPbCard::~CTavoLinkPbCard() {
  // The receiver was given the raw pointer to the connection object, so it has to be gone before
  // that object is destroyed.
  receiver_.reset();  // ends a receiver still running before the connection goes
  profibus_.reset();
}

LONG CTavoLinkPbCard::GetUserCount() const {
  std::lock_guard guard(lock_);
  return users_;
}

// The count rises only after a successful start. After a failed one it stays 0, so the next user
// tries the whole start again. Start and Stop take no lock themselves and rely on the one held
// here.
WORD CTavoLinkPbCard::AddRef() {
  std::lock_guard guard(lock_);
  if (users_ == 0) {
    if (const WORD r = Start(); r != 0) return r;
  }
  ++users_;
  return 0;
}

WORD CTavoLinkPbCard::Release() {
  std::lock_guard guard(lock_);
  if (users_ == 0) return 0;  // the release of a link whose card never started
  // The count is 0 even if Stop reports a failure, so the next AddRef starts the card afresh, and
  // mf_lInit then drops an object that was kept.
  if (--users_ == 0) return Stop();
  return 0;
}

TYserviceTelParam CTavoLinkPbCard::TelegramParameters() {
  TYserviceTelParam p{};
  p.region = 255;
  p.highestStn = 32;
  p.sysChkSum = 0;
  p.maxAnzVerb = 62;
  p.anzLsaps = 51;
  p.anzEigenverb = 11;
  p.freeVerbTime = -1;
  p.timeout = 1000;
  p.stnRegion = 0;
  p.stnAdrZielAdr = 2;
  p.verbTyp = 0;
  p.protArt = 0;
  // The same number as kTaskId, which Start installs afterwards. It is written out here, so a
  // change of the constant does not reach it.
  p.aktStDatAktID = 202;
  p.aktStDatPrio = 0;
  return p;  // the application revision stays zero
}

WORD CTavoLinkPbCard::Start() {
  // Card numbers count from 1, the service's index from 0: card 1 is index 0. A failure here
  // returns directly, since no object exists that would have to be left.
  WORD r = profibus_->mf_lInit(static_cast<WORD>(cardNumber_ - 1));
  if (r != 0) return r;
  BYTE major = 0;
  BYTE minor = 0;
  r = profibus_->mf_lDprGetVersion(&major, &minor);
  if (r == 0) {
    // The library version is fixed text: 8 and 0x31 printed with %x give "8.31".
    TavoLogAt(platform::format("Profibuskarte EPROM-Version %d.%d und Lib-Version %d.%x", major, minor, 8, 0x31).c_str(), TAVO_LOG_DEBUG, false, 0);
    const CTavoConfigDriver* driver = TavoConfigDriverGet();
    // Without driver settings the card's own address is 1.
    const auto own = static_cast<BYTE>(driver ? driver->GetOwnAddress() : 1);
    TYserviceTelParam params = TelegramParameters();
    r = profibus_->mf_lTelInit(own, kTelService, &params, kSpontaneousData);
  }
  if (r == 0) r = profibus_->mf_lTelTInstall(kTaskId, kTaskValue);
  if (r == 0) {
    // A receiver that ran before (a card started again) is made anew.
    if (receiver_->GetState() != TAVO_THREAD_NOT_STARTED) {
      receiver_ = std::make_unique<CPbReceiver>(cardNumber_, profibus_.get(), deliver_);
    }
    if (!receiver_->Start(platform::format("PbReceiver(Card %d)", cardNumber_).c_str())) {
      TavoLogAt(platform::format("CTavoLinkPbCard::Start(): PbReceiver(Card %d) not started", cardNumber_).c_str(), TAVO_LOG_ERROR, true, -1);
      r = TAVO_RC_PB_FAILURE;
    }
  }
  // Leaves the service after any failed step, so no half-started card remains. The result of
  // mf_lExit is dropped to keep the first failure for the caller.
  if (r != 0) profibus_->mf_lExit();
  return r;
}

WORD CTavoLinkPbCard::Stop() {
  // Only a receiver that was started is waited for.
  if (receiver_->GetState() != TAVO_THREAD_NOT_STARTED) receiver_->Stop(INFINITE);
  return profibus_->mf_lExit();
}

// ---- Link ----------------------------------------------------------------------

CTavoLinkPb::CTavoLinkPb(CTavoConfigLinkPb* settings)
    : CTavoLink(settings), sender_(std::make_unique<CPbSender>()), card_(settings ? settings->GetCard() : nullptr) {}

// Destroying the sender ends its thread, which works with this link's queue and card; this has to
// happen while the link is still whole.
CTavoLinkPb::~CTavoLinkPb() { sender_.reset(); }

WORD CTavoLinkPb::Init() {
  sender_->SetLink(this);
  auto* settings = static_cast<CTavoConfigLinkPb*>(GetSettings());
  const std::string name = platform::format("PbSender(Device %s, Addr %d, Card %d)", GetDeviceName(),
                                            settings ? settings->GetId() : 0, card_ ? card_->GetCardNumber() : 0);
  sender_->Start(name.c_str());
  return 0;
}

WORD CTavoLinkPb::Exit() {
  // A sender that never started (its card did not start) is not waited for.
  if (sender_->GetState() != TAVO_THREAD_NOT_STARTED) sender_->Stop(kStopWaitMs);
  // Runs after the sender's stop, so that the sender is not meant to be taking telegrams while the
  // rest of the queue is completed.
  StopSendQueue();
  return 0;
}

// ---- Registration ------------------------------------------------------------------

void TavoRegisterProfibusLink(CTavoLinkFactory& factory, CPbDelivery deliver) {
  factory.RegisterKind(TAVO_LINK_PROFIBUS, std::make_shared<CPbLinkKind>(CTavoProfibusKind{
      [deliver](INT cardNumber) -> std::unique_ptr<CTavoLinkCard> {
        return std::make_unique<CTavoLinkPbCard>(cardNumber, deliver);
      },
      [](CTavoConfigLinkPb& settings, CTavoLinkCard& card) -> std::unique_ptr<CTavoLink> {
        // Must come before the link is made, because the link's constructor reads its card from
        // the settings. The cast holds as the cards of this kind come from the maker above.
        settings.SetCard(static_cast<CTavoLinkPbCard*>(&card));
        return std::make_unique<CTavoLinkPb>(&settings);
      }}));
  RegisterProfibusLinkSettings();
}
