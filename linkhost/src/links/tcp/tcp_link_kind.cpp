// The TCP/IP link kind (see tcp_link_kind.h).
#include "links/tcp/tcp_link_kind.h"

#include "settings/config_driver.h"

CTcpLinkKind::CTcpLinkKind(CTavoTcpKind make) : make_(std::move(make)) {
  // The mode is read once, here. Without driver settings the header's default stays, which is the
  // shared mode.
  if (const CTavoConfigDriver* driver = TavoConfigDriverGet()) {
    sharedReceiverMode_ = driver->GetUseTcpReceiveWorkers();
  }
}

CTcpLinkKind::~CTcpLinkKind() {
  for (auto& [port, shared] : receivers_) {
    if (shared.receiver) shared.receiver->Stop();
  }
}

CTavoLinkMade CTcpLinkKind::Create(CTavoConfigLink& settings) {
  auto* tcp = dynamic_cast<CTavoConfigLinkTcp*>(&settings);
  // A settings object of another kind or a missing factory function gives an empty result.
  // createReceiver is needed only in the shared mode.
  if (!tcp || !make_.createLink || (sharedReceiverMode_ && !make_.createReceiver)) return {};
  INT receivePort = tcp->GetEmpfPort();
  if (sharedReceiverMode_) {
    // Receivers are filed under the port GetPort() reports, not the port asked for, so a link that
    // asks for port 0 starts a receiver of its own.
    auto it = receivers_.find(receivePort);
    if (it != receivers_.end()) {
      ++it->second.users;
    } else {
      auto receiver = make_.createReceiver(receivePort);
      if (!receiver) return {};
      if (const WORD rc = receiver->Start(); rc != 0) return CTavoLinkMade::Refused(rc);
      receivePort = receiver->GetPort();
      receivers_.emplace(receivePort, SharedReceiver{std::move(receiver), 1});
    }
  }
  auto made = make_.createLink(*tcp, !sharedReceiverMode_, receivePort);
  if (!made) {
    // The user was counted before the link was made, so a failed link gives it back. A receiver
    // started just for this link goes from 1 to 0 users and is stopped.
    if (sharedReceiverMode_) DropUser(receivePort);
    return {};
  }
  if (sharedReceiverMode_) portOf_[made.get()] = receivePort;
  return CTavoLinkMade(std::move(made));
}

void CTcpLinkKind::Release(std::unique_ptr<CTavoLink> link) {
  // The port comes from the entry made in Create and not from the current mode, so a link made
  // before SetSharedReceiverMode switched is still released from its receiver.
  if (auto of = portOf_.find(link.get()); of != portOf_.end()) {
    const INT port = of->second;
    portOf_.erase(of);
    if (auto it = receivers_.find(port); it != receivers_.end()) {
      // Must come before the reset below, because the device is asked of the link.
      it->second.receiver->CloseWorkersOf(link->GetDevice());
      DropUser(port);
    }
  }
  link.reset();
}

void CTcpLinkKind::DropUser(INT port) {
  auto it = receivers_.find(port);
  if (it == receivers_.end()) return;
  // With 2 users the receiver stays at 1; with 1 it reaches 0, is stopped and is then deleted by
  // the erase.
  if (--it->second.users <= 0) {
    it->second.receiver->Stop();
    receivers_.erase(it);
  }
}

CTavoSharedReceiver* CTcpLinkKind::FindSharedReceiver(INT port) const {
  auto it = receivers_.find(port);
  return it == receivers_.end() ? nullptr : it->second.receiver.get();
}

LONG CTcpLinkKind::GetSharedReceiverUsers(INT port) const {
  auto it = receivers_.find(port);
  return it == receivers_.end() ? 0 : it->second.users;
}
