// The serial link kinds as the link factory takes them: the serial link (device,
// scanner, terminal, height gauge), the default kind of every link type without a
// kind of its own, and the modem link with the pool of modems it lends.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "links/serial/tavo_link_com.h"
#include "links/serial/tavo_modem.h"
#include "links/tavo_link_factory.h"
#include "settings/config_link_com.h"
#include "tavo_queue.h"

// The serial link on the port its settings name, with the protocol threads given
// (none: its links do not start, 300). Modem settings are not its own.
class CComLinkKind : public CTavoLinkKind {
 public:
  explicit CComLinkKind(CTavoLinkComThreads threads) : threads_(std::move(threads)) {}
  CTavoLinkMade Create(CTavoConfigLink& settings) override;

 private:
  CTavoLinkComThreads threads_;
};

using CTavoModemLinkCreator = std::function<std::unique_ptr<CTavoLink>(CTavoConfigLinkModem& settings,
                                                                       CTavoModem& modem)>;

// The modem link: each link borrows a modem of the pool built from the modem file
// (oldest free first; 114 when none is free) and gives it back at its release.
class CModemLinkKind : public CTavoLinkKind {
 public:
  explicit CModemLinkKind(CTavoModemLinkCreator create);
  ~CModemLinkKind() override;

  CTavoLinkMade Create(CTavoConfigLink& settings) override;
  void Release(std::unique_ptr<CTavoLink> link) override;

  // Builds the pool once (tried again while it is empty, each failure logged).
  void InitModem();
  // The modems of the modem file (the pool built first).
  INT GetModemCount();
  // Free modems in the pool.
  LONG GetFreeModemCount() const { return modemPool_.GetCount(); }

 private:
  static bool ProbeModem(INT number);

  CTavoModemLinkCreator create_;
  std::mutex modemLock_;  // the pool's bookkeeping; also taken on client threads
  bool modemPoolBuilt_ = false;
  INT modemCount_ = 0;
  std::vector<std::unique_ptr<CTavoModem>> modems_;  // every pool modem, free or lent
  CTavoPendQueue modemPool_;                          // the free ones, oldest first
  std::map<const CTavoLink*, CTavoModem*> modemOf_;   // the modem each link borrowed
};

// Makes devices of link type 8 (modem) read their settings with
// CTavoConfigLinkModem (part of the modem kind's registration).
void RegisterModemLinkSettings();
