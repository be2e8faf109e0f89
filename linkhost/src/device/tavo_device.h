// One configured printer or labelling machine of the communication server: one
// section of the device file, one link to the device (serial line, modem, TCP/IP,
// USB, Profibus, or a bridge through another device), five request channels, a
// receive thread, an alive thread and a communication trace. Every client that
// opens the same device name shares one CTavoDevice; the device manager creates,
// starts, stops and deletes it (tavo_device_mgr.h).
//
// Threads and locks:
// - Init and Shutdown run under the device manager's lock, one at a time.
// - Send, SendToLink and Receive run on the clients' threads and on the client
//   receive threads; each channel guards itself. SendToLink blocks its caller
//   until the link has sent the telegram, or has given it up (send result 105,
//   also when the link stops while the telegram waits).
// - The bridge-client table is read by the receive thread and changed by opens
//   and closes of bridge devices, always under the device lock.
//
// The receive side (the channels, the client receive proxies, the alive and
// receive threads and the routing of received telegrams) is built in its own
// files on CTavoChannelHost (tavo_channel_host.h), whose hooks the device
// implements; the routing operations ForwardReceivedTel, DispatchReceivedTel and
// ForwardToReceiveQueue come from there.
#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "settings/config_device.h"
#include "settings/config_link.h"
#include "platform/wintypes.h"
#include "channel/channel_select.h"
#include "channel/tavo_channel_host.h"
#include "device/tavo_log_device.h"
#include "tavo_sync.h"

class CTavoTel;
class CTavoLink;
class CTavoChannel;
class CTavoReceiveQueueMgr;
class CTavoReceiveThread;
class CTavoAliveThread;
class CTavoAedvLog;

// Link addresses 0 to 126 index a bridge device's table of its bridge clients.
inline constexpr int TAVO_BRIDGE_CLIENTS = 127;

// Keeps the service-log settings of the driver settings for the device.
class CTavoServiceHandler {
 public:
  void SetSaveService(bool flag) { saveService_ = flag; }
  void SetSaveServiceLogSize(INT size) { saveServiceLogSize_ = size; }
  bool GetSaveService() const { return saveService_; }
  INT GetSaveServiceLogSize() const { return saveServiceLogSize_; }

 private:
  bool saveService_ = true;
  INT saveServiceLogSize_ = 200000;
};

class CTavoDevice : public CTavoChannelHost, public CTavoLogSource {
 public:
  // name null or empty: the device settings' name. Creates the channels 0 to 4,
  // the receive-queue manager, the device lock and the service handler.
  explicit CTavoDevice(const char* name);
  ~CTavoDevice() override;
  CTavoDevice(const CTavoDevice&) = delete;
  CTavoDevice& operator=(const CTavoDevice&) = delete;

  // Starts the device: settings, link, threads, software-version request. 0 (also
  // when the device opened while its link still waits for it), or the failing
  // step's result; after a failure nothing runs any more.
  WORD Init();
  // Stops the alive thread, the receive thread and the link, deletes the trace and
  // gives back the Profibus unit the device holds. Answers 0. Safe to call twice.
  WORD Shutdown();
  // Creates and reads the link settings and checks them: 0, 102 or 108.
  WORD ReadLinkInfo();

  // Stamps the device name into the request, picks its channel by its command,
  // writes the channel number to *channel and sends through that channel.
  WORD Send(int* channel, CTavoTel* tel, DWORD channelTimeoutMs);
  // For a telegram outside the channels (alive acknowledgements): stamps the name,
  // frames it with the own address and the link address, sends it with trace and
  // frees it.
  WORD SendPrepared(CTavoTel* tel) override;
  // Hands a framed telegram to the link and waits until the link has sent it; the
  // answer is the telegram's send result. The caller keeps the telegram.
  WORD SendToLink(CTavoTel* tel, bool trace) override;
  // Writes the telegram to the communication trace, when the device has one.
  void TraceTel(CTavoTel* tel) override;
  WORD Receive(int channel, CTavoTel** tel, BOOL* more, DWORD timeoutMs);
  // 1 when nothing was pending, 0 when a pending request was abandoned; 152 for a
  // channel number outside 0 to 4.
  WORD AbortChannel(int channel);

  // A telegram of the pool with this device's name and no client name; null when
  // none is to be had.
  CTavoTel* CreateTel(WORD addressWord, WORD dataSize) override;
  void FreeTel(CTavoTel* tel) override;

  // The bridge-client table, under the device lock; addresses outside 0 to 126 are
  // ignored.
  void SetBridgeClient(INT linkAddress, CTavoDevice* device);
  void ClearBridgeClient(INT linkAddress);
  // The client at the address (null when none). Hold the device lock while the
  // answer is used.
  CTavoChannelHost* GetBridgeClient(INT linkAddress) const override;
  CTavoCriticalSection& DeviceLock() const override { return deviceLock_; }

  WORD ReadTavoSoftwareVersion(DWORD* version);
  WORD ReadWeightDim(WORD* value);
  // The version number of a version text: digits before the first non-digit times
  // 10000, plus up to four digits after a '.', padded with zeros on the right.
  static DWORD ParseSoftwareVersion(const std::string& text);

  // ---- What the other parts of the server read.
  // The name from the name registry; every telegram of the device carries it.
  const char* GetName() const override { return name_; }
  LONG GetOpenCount() const { return openCount_; }
  void SetOpenCount(LONG count) { openCount_ = count; }
  LONG AddOpen() { return ++openCount_; }
  LONG RemoveOpen() { return --openCount_; }
  const CTavoConfigDevice& GetConfigDevice() const override { return *configDevice_; }
  // The device's link type (`typ` after the `tavotyp` rule).
  INT GetLinkType() const { return configDevice_->GetTyp(); }
  // The link settings; null before ReadLinkInfo.
  CTavoConfigLink* GetConfigLink() const { return configLink_.get(); }
  // The device's address on its link; 0 without link settings.
  INT GetLinkAddress() const override { return configLink_ ? configLink_->GetId() : 0; }
  CTavoLink* GetLink() const { return link_; }
  DWORD GetMaxTelSize() const { return maxTelSize_; }
  DWORD GetSoftwareVersion() const { return softwareVersion_; }
  CTavoDevice* GetBridgeMaster() const { return bridgeMaster_; }
  CTavoChannel* GetChannel(int number) const override;
  CTavoReceiveQueueMgr* GetReceiveQueueMgr() const override { return receiveQueueMgr_.get(); }
  CTavoReceiveThread* GetReceiveThread() const override { return receiveThreadView_.load(std::memory_order_acquire); }
  CTavoAliveThread* GetAliveThread() const override { return aliveThreadView_.load(std::memory_order_acquire); }
  CTavoAedvLog* GetTrace() const { return trace_.get(); }
  const CTavoServiceHandler& GetServiceHandler() const { return *serviceHandler_; }
  // True while the device holds one unit of the manager's Profibus semaphore.
  bool HoldsProfibusUnit() const { return holdsProfibusUnit_; }

  // The largest telegram size of a link type: Profibus 500, TCP/IP 4000, USB 4096,
  // any other 900.
  static DWORD MaxTelSizeForLinkType(INT linkType);

  int GetLogLinkNumber() const override { return GetLinkAddress(); }

 private:
  WORD LinkInit();
  void LinkExit();
  WORD ReceiveThreadInit();
  WORD AliveThreadInit();
  // One attempt of the device probe (version or weight-dimension request).
  WORD ProbeDevice(int run, WORD* linkResult, bool* versionRead);

  const char* name_;
  LONG openCount_ = 0;
  std::unique_ptr<CTavoConfigDevice> configDevice_;
  std::unique_ptr<CTavoConfigLink> configLink_;
  CTavoLink* link_ = nullptr;  // released through the link factory
  DWORD maxTelSize_ = 900;
  CTavoDevice* bridgeMaster_ = nullptr;
  std::array<CTavoDevice*, TAVO_BRIDGE_CLIENTS> bridgeClients_{};
  mutable CTavoCriticalSection deviceLock_;
  std::array<std::unique_ptr<CTavoChannel>, TAVO_CHANNEL_COUNT> channels_;
  std::unique_ptr<CTavoReceiveQueueMgr> receiveQueueMgr_;
  std::unique_ptr<CTavoReceiveThread> receiveThread_;
  std::unique_ptr<CTavoAliveThread> aliveThread_;
  // The two threads as the receive path sees them: the link's receivers run
  // before the threads are made, so each is published only once it is complete.
  std::atomic<CTavoReceiveThread*> receiveThreadView_{nullptr};
  std::atomic<CTavoAliveThread*> aliveThreadView_{nullptr};
  std::unique_ptr<CTavoAedvLog> trace_;
  std::unique_ptr<CTavoServiceHandler> serviceHandler_;
  DWORD softwareVersion_ = 0;
  bool holdsProfibusUnit_ = false;
};
