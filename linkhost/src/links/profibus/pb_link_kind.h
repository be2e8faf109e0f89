// The Profibus link kind: one card object per card number, shared by the links on
// that card, started by its first user and stopped and dropped after its last.
#pragma once
#include <functional>
#include <map>
#include <memory>

#include "links/tavo_link_factory.h"
#include "links/profibus/config_link_pb.h"

// A Profibus card as the kind sees it: shared by the links of one card number.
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

// How the kind makes its cards and links (the server's, or a test's).
struct CTavoProfibusKind {
  std::function<std::unique_ptr<CTavoLinkCard>(INT cardNumber)> createCard;
  // The link for the settings on the card (the settings already name the card).
  std::function<std::unique_ptr<CTavoLink>(CTavoConfigLinkPb& settings, CTavoLinkCard& card)> createLink;
};

class CPbLinkKind : public CTavoLinkKind {
 public:
  explicit CPbLinkKind(CTavoProfibusKind make) : make_(std::move(make)) {}

  CTavoLinkMade Create(CTavoConfigLink& settings) override;
  // Counts the link as a user of its card first: a card that does not start
  // leaves the link made and unstarted (the device releases it).
  WORD Start(CTavoLink& link) override;
  // The card goes only after the last link that used it is deleted.
  void Release(std::unique_ptr<CTavoLink> link) override;

  // ---- For reports and tests.
  size_t GetCardCount() const { return cards_.size(); }
  CTavoLinkCard* FindCard(INT cardNumber) const;

 private:
  CTavoProfibusKind make_;
  std::map<INT, std::unique_ptr<CTavoLinkCard>> cards_;
  std::map<const CTavoLink*, INT> cardOf_;  // the card number of each link made
};
