// The link factory (see tavo_link_factory.h).
#include "links/tavo_link_factory.h"
#include "linkhost/tavo_driver_results.h"

#include "device/tavo_device.h"
#include "device/tavo_log_device.h"
#include "platform/text.h"
#include "tavo_error_log.h"

namespace {

// A link of a replaced type: made by the test's creator, started with its Init.
class CReplacedKind : public CTavoLinkKind {
 public:
  explicit CReplacedKind(CTavoLinkCreator create) : create_(std::move(create)) {}
  // A creator that returns null yields a refusal of 300, which CreateLink logs as not available.
  CTavoLinkMade Create(CTavoConfigLink& settings) override { return create_(settings); }

 private:
  CTavoLinkCreator create_;
};

}  // namespace

CTavoLinkFactory& CTavoLinkFactory::GetInstance() {
  static CTavoLinkFactory factory;
  return factory;
}

CTavoLinkFactory::CTavoLinkFactory() = default;
CTavoLinkFactory::~CTavoLinkFactory() = default;

void CTavoLinkFactory::RegisterKind(INT linkType, std::shared_ptr<CTavoLinkKind> kind) {
  if (kind) {
    kinds_[linkType] = std::move(kind);
  } else {
    kinds_.erase(linkType);
  }
}

void CTavoLinkFactory::RegisterDefaultKind(std::shared_ptr<CTavoLinkKind> kind) { defaultKind_ = std::move(kind); }

// Replacements have their own map, so removing one brings the registered kind back into effect.
void CTavoLinkFactory::SetLinkCreator(INT linkType, CTavoLinkCreator create) {
  if (create) {
    replaced_[linkType] = std::make_shared<CReplacedKind>(std::move(create));
  } else {
    replaced_.erase(linkType);
  }
}

// A replacement wins over the registered kind, and the default comes last; null means nobody
// provides the type.
std::shared_ptr<CTavoLinkKind> CTavoLinkFactory::KindOf(INT linkType) const {
  if (auto it = replaced_.find(linkType); it != replaced_.end()) return it->second;
  if (auto it = kinds_.find(linkType); it != kinds_.end()) return it->second;
  return defaultKind_;
}

WORD CTavoLinkFactory::NotAvailable(INT linkType) {
  TavoLogAt(platform::format("CTavoLinkFactory::CreateLink(): link type %d not available", linkType), TAVO_LOG_ERROR, true, nullptr);
  return TAVO_RC_LINK_START;
}

WORD CTavoLinkFactory::CreateLink(CTavoConfigLink* settings, CTavoLink** link) {
  *link = nullptr;
  if (!settings) return NotAvailable(0);
  const CTavoDevice* device = settings->GetDevice();
  // The device's link type goes before the settings' `typ`, which counts only when there is no
  // device.
  const INT linkType = device ? device->GetLinkType() : settings->GetTyp();
  const std::shared_ptr<CTavoLinkKind> kind = KindOf(linkType);
  if (!kind) return NotAvailable(linkType);
  CTavoLinkMade made = kind->Create(*settings);
  if (!made.link) return made.refusal == TAVO_RC_LINK_START ? NotAvailable(linkType) : made.refusal;
  *link = made.link.release();
  {
    std::lock_guard guard(recordLock_);
    // Recorded before Start, so a link that fails to start still finds its kind in ReleaseLink.
    // The shared pointer keeps that kind alive even if it is unregistered or replaced meanwhile.
    links_[*link] = kind;
  }
  return kind->Start(**link);
}

// The record is taken out under the lock, but Exit and Release run without it, so a slow stop does
// not block recordLock_.
WORD CTavoLinkFactory::ReleaseLink(CTavoLink* link) {
  if (!link) return 0;
  std::shared_ptr<CTavoLinkKind> kind;
  {
    std::lock_guard guard(recordLock_);
    if (auto it = links_.find(link); it != links_.end()) {
      kind = std::move(it->second);
      links_.erase(it);
    }
  }
  const WORD result = link->Exit();
  // Takes ownership only after Exit, whose result must be fetched while the link exists. A link
  // without a recorded kind is simply deleted when this pointer goes out of scope.
  std::unique_ptr<CTavoLink> stopped(link);
  if (kind) kind->Release(std::move(stopped));
  return result;
}
