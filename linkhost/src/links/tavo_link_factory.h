// The one object that creates, starts, stops and deletes the links of devices,
// and that owns what links of several devices share: the modem pool built from
// the modem file, the start of the socket layer, one card object per Profibus
// card number, and, in the shared-receiver mode, one TCP/IP receiver per receive
// port.
//
// Each link kind other than the serial one is provided by its own part of the
// server, which registers it here (Register...). A kind that is not registered
// answers 300 ("not available") when a device asks for such a link. The factory
// keeps, per link it created, the class it made and the shared resources it
// handed out, so that a link is always released as what it was created as (a
// device whose `tavotyp` forces a serial link while its `typ` says 2, 5 or 8 gets
// a serial link, released as a serial link).
//
// A test may replace the link of any link type with SetLinkCreator (a scripted
// link); such links are started and released like serial links.
//
// Threads: CreateLink and ReleaseLink run under the device manager's lock;
// InitModem and GetModemCount may also run on client threads (modem lock).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "settings/config_link.h"
#include "settings/config_link_com.h"
#include "platform/wintypes.h"
#include "links/serial/tavo_link_com.h"
#include "links/serial/tavo_modem.h"
#include "tavo_queue.h"
#include "tavo_sync.h"

class CTavoLink;
class CTavoDevice;

// A Profibus card as the factory sees it: shared by the links of one card number.
class CTavoLinkCard {
 public:
  virtual ~CTavoLinkCard() = default;
  // Counts one user, starting the card when it had none: 0, or the start's
  // failure (then no user is counted).
  virtual WORD AddRef() = 0;
  // Drops one user, stopping the card with its last; a card without user answers
  // 0 and changes nothing.
  virtual WORD Release() = 0;
  virtual LONG GetUserCount() const = 0;
};

// A TCP/IP receiver shared by all devices of one receive port.
class CTavoSharedReceiver {
 public:
  virtual ~CTavoSharedReceiver() = default;
  // Starts listening: 0, or the failure.
  virtual WORD Start() = 0;
  // The port the receiver took (the one asked for, or the system's choice for 0).
  virtual INT GetPort() const = 0;
  // Closes the connection workers that serve the device.
  virtual void CloseWorkersOf(CTavoDevice* device) = 0;
  virtual void Stop() = 0;
};

using CTavoLinkCreator = std::function<std::unique_ptr<CTavoLink>(CTavoConfigLink& settings)>;

struct CTavoProfibusKind {
  std::function<std::unique_ptr<CTavoLinkCard>(INT cardNumber)> createCard;
  // The link for the settings on the card (the settings already name the card).
  std::function<std::unique_ptr<CTavoLink>(CTavoConfigLinkPb& settings, CTavoLinkCard& card)> createLink;
};

struct CTavoTcpKind {
  std::function<std::unique_ptr<CTavoSharedReceiver>(INT port)> createReceiver;
  // ownReceiver: the link runs its own receiver (not in the shared-receiver mode).
  // receivePort: the port the link's device is reached on.
  std::function<std::unique_ptr<CTavoLink>(CTavoConfigLinkTcp& settings, bool ownReceiver, INT receivePort)>
      createLink;
};

// A link kind that keeps what its links share itself: `create` makes the link for
// the settings (null: not available); `release`, when given, is told that a link it
// made has stopped, just before the factory deletes it, so the kind can give back
// what the link used. A kind registers itself with RegisterKind under its link
// type; the factory knows it by nothing else.
struct CTavoLinkKind {
  CTavoLinkCreator create;
  std::function<void(CTavoLink& link)> release;
};

using CTavoModemLinkCreator = std::function<std::unique_ptr<CTavoLink>(CTavoConfigLinkModem& settings,
                                                                       CTavoModem& modem)>;

class CTavoLinkFactory {
 public:
  // The factory, created on the first call (taking the shared-receiver mode from
  // the driver settings) and destroyed at process exit.
  static CTavoLinkFactory& GetInstance();

  CTavoLinkFactory();
  virtual ~CTavoLinkFactory();
  CTavoLinkFactory(const CTavoLinkFactory&) = delete;
  CTavoLinkFactory& operator=(const CTavoLinkFactory&) = delete;

  // Creates the link for the settings' device, stores it in *link before starting
  // it (also when the start fails, so that the device releases it), and answers
  // the start's result; 114 when no pool modem is free; 300 for a kind that is
  // not available. *link stays null when no link was made.
  WORD CreateLink(CTavoConfigLink* settings, CTavoLink** link);
  // Stops and deletes the link and gives back its shared resources; the stop's
  // result (0 for null).
  WORD ReleaseLink(CTavoLink* link);

  // Builds the modem pool once (tried again while it is empty).
  void InitModem();
  // Starts the socket layer once.
  void InitTcp();
  INT GetModemCount();

  // ---- Link kinds.
  void RegisterSerialThreads(CTavoLinkComThreads threads);
  void RegisterProfibus(CTavoProfibusKind kind);
  void RegisterTcp(CTavoTcpKind kind);
  void RegisterModem(CTavoModemLinkCreator create);
  // Registers the kind of a link type (an empty `create` removes it).
  void RegisterKind(INT linkType, CTavoLinkKind kind);
  // Replaces the link of a link type (a null creator removes the replacement).
  void SetLinkCreator(INT linkType, CTavoLinkCreator create);
  // The shared-receiver mode (copied from the driver settings at creation).
  bool IsSharedReceiverMode() const { return sharedReceiverMode_; }
  void SetSharedReceiverMode(bool on) { sharedReceiverMode_ = on; }

  // ---- For reports and tests.
  size_t GetCardCount() const { return cards_.size(); }
  CTavoLinkCard* FindCard(INT cardNumber) const;
  CTavoSharedReceiver* FindSharedReceiver(INT port) const;
  LONG GetSharedReceiverUsers(INT port) const;
  // Free modems in the pool.
  LONG GetFreeModemCount() const { return modemPool_ ? modemPool_->GetCount() : 0; }

 private:
  // How a link was made, so it is released the same way.
  enum class LinkClass { kSerial, kProfibus, kTcp, kModem, kRegistered, kReplaced };
  struct LinkRecord {
    LinkClass linkClass = LinkClass::kSerial;
    INT cardNumber = 0;
    INT receivePort = -1;  // shared receiver port, -1 none
    CTavoModem* modem = nullptr;
    INT linkType = 0;  // of a registered kind
  };
  struct SharedReceiver {
    std::unique_ptr<CTavoSharedReceiver> receiver;
    LONG users = 0;
  };

  WORD CreateProfibus(CTavoConfigLink* settings, CTavoLink** link);
  WORD CreateTcp(CTavoConfigLink* settings, CTavoLink** link);
  WORD CreateModem(CTavoConfigLink* settings, CTavoLink** link);
  WORD Adopt(std::unique_ptr<CTavoLink> made, LinkRecord record, CTavoLink** link);
  WORD NotAvailable(INT linkType);
  static bool ProbeModem(INT number);

  std::map<INT, std::unique_ptr<CTavoLinkCard>> cards_;
  bool socketsStarted_ = false;
  bool modemPoolBuilt_ = false;
  std::vector<std::unique_ptr<CTavoModem>> modems_;  // every pool modem, free or lent
  std::unique_ptr<CTavoPendQueue> modemPool_;         // the free ones, oldest first
  std::unique_ptr<CTavoCriticalSection> socketLock_;
  std::unique_ptr<CTavoCriticalSection> modemLock_;
  INT modemCount_ = 0;
  std::map<INT, SharedReceiver> receivers_;
  bool sharedReceiverMode_ = true;

  mutable std::mutex recordLock_;  // guards links_
  std::map<CTavoLink*, LinkRecord> links_;
  std::map<INT, CTavoLinkCreator> replaced_;
  CTavoLinkComThreads serialThreads_;
  CTavoProfibusKind profibus_;
  CTavoTcpKind tcp_;
  CTavoModemLinkCreator modem_;
  std::map<INT, CTavoLinkKind> kinds_;
};
