// Makers of the serial protocol threads (see com_link_threads.h).
#include "links/serial/com_link_threads.h"

#include <memory>

#include "links/serial/com_sender.h"
#include "links/tavo_link_factory.h"
#include "links/serial/serial_link_kinds.h"
#include "links/serial/tavo_link_modem.h"

namespace {

// A protocol thread in the shape the link drives it.
template <typename Thread>
class ComThread : public CTavoLinkThread {
 public:
  // Takes sole ownership, so the protocol thread object lives exactly as long as this wrapper.
  explicit ComThread(std::unique_ptr<Thread> thread) : thread_(std::move(thread)) {}
  // Reduces the thread's start result to yes or no: a null result means not started.
  bool Start(const std::string& name) override { return thread_->Start(name.c_str()) != nullptr; }
  void SetPriorityAboveNormal() override { thread_->SetPriority(1); }
  void RequestTermination() override { thread_->RequestTermination(); }
  // A thread that never ran would never signal its end.
  void WaitForEnd() override {
    // Any state other than running returns at once, so the endless wait is entered only for a
    // thread that can still end.
    if (thread_->QueryState() == TAVO_THREAD_RUNNING) thread_->WaitForEnd(INFINITE);
  }

 private:
  std::unique_ptr<Thread> thread_;
};

}  // namespace

CTavoLinkComThreads TavoSerialThreads(CComReceiver::Deliver deliver) {
  CTavoLinkComThreads threads;
  threads.makeSender = [](CTavoLinkCom& link) -> std::unique_ptr<CTavoLinkThread> {
    auto sender = std::make_unique<CComSender>();
    // Has to be set before wrapping, since CTavoLinkThread offers no way to reach it later. The
    // sender gets the link's address, so the link must outlive it.
    sender->SetLink(&link);
    return std::make_unique<ComThread<CComSender>>(std::move(sender));
  };
  // Captures `deliver` by value because the maker runs after this function has returned.
  threads.makeReceiver = [deliver](CTavoLinkCom& link) -> std::unique_ptr<CTavoLinkThread> {
    auto receiver = std::make_unique<CComReceiver>();
    receiver->SetLink(&link);
    // An empty function is not passed on, which leaves the receiver's own delivery in place.
    if (deliver) receiver->SetDeliver(deliver);
    return std::make_unique<ComThread<CComReceiver>>(std::move(receiver));
  };
  return threads;
}

void TavoRegisterSerialLinks(CTavoLinkFactory& factory) {
  factory.RegisterDefaultKind(std::make_shared<CComLinkKind>(TavoSerialThreads()));
  factory.RegisterKind(TAVO_LINK_MODEM, std::make_shared<CModemLinkKind>(
                                            [](CTavoConfigLinkModem& settings, CTavoModem& modem) -> std::unique_ptr<CTavoLink> {
                                              // Each modem link gets its own set of makers, while
                                              // the default kind holds one set made at
                                              // registration.
                                              return std::make_unique<CTavoLinkModem>(&settings, &modem, TavoSerialThreads());
                                            }));
  RegisterModemLinkSettings();
}
