// The Profibus link objects. A device whose link type is 2 reaches its printer
// through a Profibus card in the PC, driven by the Profibus card service.
//
// CTavoLinkPbCard: one per card number in use, shared by all devices on the card.
// It owns the connection to the card service (CProfibus) and the card's receiver
// thread. The first user's AddRef starts the card: connection, firmware version,
// telegram service, task install, receiver "PbReceiver(Card <n>)"; the last user's
// Release stops it: the receiver is ended, then the service is left
// (ComProfibusExit). User count, start and stop run under the card's lock.
//
// CTavoLinkPb: one per device, owning the device's sender thread
// "PbSender(Device <name>, Addr <id>, Card <n>)"; Init starts it, Exit stops it
// (at most 20000 ms) and completes what is left in the send queue with 105.
//
// Both are created and released by the link factory under the device manager's
// lock (TavoRegisterProfibusLink registers them there).
#pragma once
#include <memory>

#include "links/profibus/config_link_pb.h"
#include "links/profibus/pb_receiver.h"
#include "links/profibus/pb_sender.h"
#include "links/profibus/profibus.h"
#include "platform/wintypes.h"
#include "links/tavo_link.h"
#include "links/profibus/pb_link_kind.h"
#include "links/tavo_link_factory.h"
#include "tavo_sync.h"

class CTavoLinkFactory;

class CTavoLinkPbCard : public CTavoLinkCard {
 public:
  static constexpr BYTE kTaskId = 202;
  static constexpr LONG kTaskValue = 4;
  static constexpr SHORT kTelService = 1;
  static constexpr SHORT kSpontaneousData = 1;

  // Creates the connection object, the receiver and the lock; nothing starts.
  CTavoLinkPbCard(INT cardNumber, CPbDelivery deliver);
  ~CTavoLinkPbCard() override;

  WORD AddRef() override;
  WORD Release() override;
  LONG GetUserCount() const override;

  // The start and the stop of the card (AddRef and Release call them).
  WORD Start();
  WORD Stop();

  INT GetCardNumber() const { return cardNumber_; }
  CProfibus* GetProfibus() const { return profibus_.get(); }
  CPbReceiver* GetReceiver() const { return receiver_.get(); }

  // The telegram parameters the card's telegram service is set up with.
  static TYserviceTelParam TelegramParameters();

 private:
  INT cardNumber_;
  std::unique_ptr<CProfibus> profibus_;
  std::unique_ptr<CPbReceiver> receiver_;
  mutable CTavoCriticalSection lock_;
  LONG users_ = 0;
  CPbDelivery deliver_;
};

class CTavoLinkPb : public CTavoLink {
 public:
  static constexpr DWORD kStopWaitMs = 20000;

  // The card is the one the factory stored in the settings.
  explicit CTavoLinkPb(CTavoConfigLinkPb* settings);
  ~CTavoLinkPb() override;

  // Starts the sender; 0.
  WORD Init() override;
  // Stops the sender and completes what is left in the send queue; 0.
  WORD Exit() override;

  CTavoLinkPbCard* GetCard() const { return card_; }
  CPbSender* GetSender() const { return sender_.get(); }

 private:
  std::unique_ptr<CPbSender> sender_;
  CTavoLinkPbCard* card_;  // not owned
};

// Registers the Profibus link kind with the factory; its cards hand received
// telegrams to `deliver` (TavoProfibusDelivery for the server's devices).
void TavoRegisterProfibusLink(CTavoLinkFactory& factory, CPbDelivery deliver);
