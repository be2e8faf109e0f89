// The one object that creates, starts, stops and deletes the links of devices.
//
// The factory knows no link kind by name. Each kind registers itself under its
// link type (RegisterKind) with an object that makes its links and keeps what the
// links of several devices share (the modem pool, one card object per Profibus
// card number, one TCP/IP receiver per receive port); the serial kind is the
// default for every link type without a kind of its own. A link type nobody
// provides answers 300 ("not available"). The factory keeps, per link it created,
// the kind that made it, so that a link is always released by what created it (a
// device whose `tavotyp` forces a serial link while its `typ` says 2, 5 or 8 gets a
// serial link, released as a serial link).
//
// A test may replace the link of any link type with SetLinkCreator (a scripted
// link); such links are started with their own Init and simply deleted.
//
// Threads: CreateLink and ReleaseLink run under the device manager's lock; a kind's
// own queries (the modem count) may also run on client threads and lock for
// themselves.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "linkhost/tavo_driver_results.h"
#include "links/tavo_link.h"
#include "settings/config_link.h"
#include "platform/wintypes.h"

// What a kind's Create answers: the link, or why there is none.
struct CTavoLinkMade {
  CTavoLinkMade() = default;
  // A made link (implicit, so a kind may simply return its link).
  CTavoLinkMade(std::unique_ptr<CTavoLink> made) : link(std::move(made)) {}  // NOLINT(google-explicit-constructor)
  static CTavoLinkMade Refused(WORD result) {
    CTavoLinkMade none;
    none.refusal = result;
    return none;
  }
  std::unique_ptr<CTavoLink> link;
  // When no link was made: 300 ("not available", logged by the factory), or the
  // kind's own reason (114: no modem free; a shared receiver's start failure).
  WORD refusal = TAVO_RC_LINK_START;
};

// A link kind: makes, starts and takes back its links.
class CTavoLinkKind {
 public:
  virtual ~CTavoLinkKind() = default;
  // Makes the link for the settings, or says why not.
  virtual CTavoLinkMade Create(CTavoConfigLink& settings) = 0;
  // Starts a link it made, which the device already holds (so a link that does
  // not start is still released): 0 or the failure. By default the link's Init.
  virtual WORD Start(CTavoLink& link) { return link.Init(); }
  // Takes back a link it made once the link has stopped: gives back what the link
  // used and deletes it (by default it is simply deleted).
  virtual void Release(std::unique_ptr<CTavoLink> link) { link.reset(); }
};

using CTavoLinkCreator = std::function<std::unique_ptr<CTavoLink>(CTavoConfigLink& settings)>;

class CTavoLinkFactory {
 public:
  // The factory, created on the first call and destroyed at process exit.
  static CTavoLinkFactory& GetInstance();

  CTavoLinkFactory();
  virtual ~CTavoLinkFactory();
  CTavoLinkFactory(const CTavoLinkFactory&) = delete;
  CTavoLinkFactory& operator=(const CTavoLinkFactory&) = delete;

  // Creates the link for the settings' device, stores it in *link before starting
  // it (also when the start fails, so that the device releases it), and answers
  // the start's result, or the kind's refusal (300 for a kind that is not
  // available). *link stays null when no link was made.
  WORD CreateLink(CTavoConfigLink* settings, CTavoLink** link);
  // Stops the link and hands it back to its kind; the stop's result (0 for null).
  WORD ReleaseLink(CTavoLink* link);

  // Registers the kind of a link type (null removes it).
  void RegisterKind(INT linkType, std::shared_ptr<CTavoLinkKind> kind);
  // The kind of every link type without one of its own (null: none).
  void RegisterDefaultKind(std::shared_ptr<CTavoLinkKind> kind);
  // The kind registered under a link type, as the class it was registered as;
  // null when there is none or it is of another class.
  template <class Kind>
  Kind* FindKind(INT linkType) const {
    auto it = kinds_.find(linkType);
    return it == kinds_.end() ? nullptr : dynamic_cast<Kind*>(it->second.get());
  }
  // Replaces the link of a link type (a null creator removes the replacement).
  void SetLinkCreator(INT linkType, CTavoLinkCreator create);

 private:
  WORD NotAvailable(INT linkType);
  std::shared_ptr<CTavoLinkKind> KindOf(INT linkType) const;

  std::map<INT, std::shared_ptr<CTavoLinkKind>> kinds_;
  std::map<INT, std::shared_ptr<CTavoLinkKind>> replaced_;
  std::shared_ptr<CTavoLinkKind> defaultKind_;
  mutable std::mutex recordLock_;  // guards links_
  std::map<CTavoLink*, std::shared_ptr<CTavoLinkKind>> links_;
};
