// The Profibus link kind (see pb_link_kind.h).
#include "links/profibus/pb_link_kind.h"

// Create finds or makes the card for the settings' number and notes the link in cardOf_; Start and
// Release find the card again through that note. An empty result means settings of another type, a
// missing maker function or a maker that returned nothing.
CTavoLinkMade CPbLinkKind::Create(CTavoConfigLink& settings) {
  auto* pb = dynamic_cast<CTavoConfigLinkPb*>(&settings);
  if (!pb || !make_.createCard || !make_.createLink) return {};
  const INT number = pb->GetKarte();
  auto it = cards_.find(number);
  if (it == cards_.end()) {
    auto card = make_.createCard(number);
    if (!card) return {};
    it = cards_.emplace(number, std::move(card)).first;
  }
  auto made = make_.createLink(*pb, *it->second);
  if (!made) {
    // A card without users, such as one made just above, is dropped again; a card in use stays.
    if (it->second->GetUserCount() == 0) cards_.erase(it);
    return {};
  }
  cardOf_[made.get()] = number;
  return CTavoLinkMade(std::move(made));
}

WORD CPbLinkKind::Start(CTavoLink& link) {
  if (CTavoLinkCard* card = FindCard(cardOf_[&link])) {
    if (const WORD rc = card->AddRef(); rc != 0) return rc;
  }
  return link.Init();
}

void CPbLinkKind::Release(std::unique_ptr<CTavoLink> link) {
  const auto of = cardOf_.find(link.get());
  if (of == cardOf_.end()) return;
  const INT number = of->second;
  cardOf_.erase(of);
  bool dropCard = false;
  if (CTavoLinkCard* card = FindCard(number)) {
    card->Release();
    dropCard = card->GetUserCount() == 0;
  }
  // The link was made with a reference to its card, so it is deleted before the card is erased.
  link.reset();
  if (dropCard) cards_.erase(number);
}

CTavoLinkCard* CPbLinkKind::FindCard(INT cardNumber) const {
  auto it = cards_.find(cardNumber);
  return it == cards_.end() ? nullptr : it->second.get();
}
