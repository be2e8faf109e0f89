// The stand-in's communication object: one device of the simulated script, its
// exchanges (by handle), its receive queues with their filters, and the event
// announcing data the device sends on its own.
#pragma once
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "outside_server/pelk_communication.h"
#include "outside_server/simulated_device.h"
#include "platform/com_object.h"
#include "platform/connection_point.h"

namespace outside_server {

class PelkCommunicationObject : public platform::ComObject<IPelkCommunication, IConnectionPointContainer> {
 public:
  PelkCommunicationObject();
  ~PelkCommunicationObject() override;

  HRESULT QueryOther(REFIID riid, void** object) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

#define PELK_OBJECT_DECLARE(I, name, params, args) HRESULT name params override;
  PELK_COMMUNICATION_METHODS(PELK_OBJECT_DECLARE, IPelkCommunication)
#undef PELK_OBJECT_DECLARE

 private:
  struct Pending {
    std::deque<SimulatedAnswer> answers;
    LONG receive_result = 0;
    bool needs_check = false;
  };
  struct Queue {
    std::deque<SimulatedAnswer> items;
    std::u16string filter;
    bool has_filter = false;
  };

  LONG Fail(LONG error);
  // Send/SendOne: the handle and status of a request matched by `key`.
  LONG StartExchange(const std::u16string& key, const std::u16string& journal, BSTR* handle, LONG* status);
  // Receive and its siblings: the next answer of a handle or queue.
  LONG Take(BSTR name, SimulatedAnswer* answer, LONG* status, const char16_t* what);
  void Watch();
  void StopWatch();

  std::mutex mutex_;
  bool open_ = false;
  std::u16string device_;
  LONG last_error_ = 0;
  SimulatedAnswer last_answer_;
  unsigned next_handle_ = 1;
  std::map<std::u16string, Pending> exchanges_;
  std::map<std::u16string, Queue> queues_;
  platform::ComPtr<platform::ConnectionPoint> point_;

  std::mutex watch_mutex_;
  std::condition_variable watch_wake_;
  bool watch_stop_ = false;
  std::thread watcher_;
};

}  // namespace outside_server
