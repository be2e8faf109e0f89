// The device: construction, start and stop, and the link side of sending (see
// tavo_device.h). The software-version and weight-dimension probes are in
// tavo_device_probe.cpp.
#include "device/tavo_device.h"

#include <strings.h>

#include "settings/config_driver.h"
#include "platform/text.h"
#include "tavo_aedv_log.h"
#include "device/tavo_alive_thread.h"
#include "channel/tavo_channel.h"
#include "device/tavo_device_mgr.h"
#include "tavo_error_log.h"
#include "links/tavo_link.h"
#include "links/tavo_link_factory.h"
#include "device/tavo_receive_queue_mgr.h"
#include "device/tavo_receive_thread.h"
#include "linkhost/tavo_driver_results.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

namespace {

bool IsSerialProbeType(INT type) { return type == TAVO_LINK_SERIAL || type == TAVO_LINK_PROFIBUS; }

}  // namespace

CTavoDevice::CTavoDevice(const char* name)
    : configDevice_(std::make_unique<CTavoConfigDevice>()),
      receiveQueueMgr_(std::make_unique<CTavoReceiveQueueMgr>()),
      serviceHandler_(std::make_unique<CTavoServiceHandler>()) {
  const std::string given = (name && *name) ? std::string(name) : configDevice_->GetName();
  name_ = TavoNameMgrCreate()->AddName(given);
  for (int i = 0; i < TAVO_CHANNEL_COUNT; ++i) channels_[i] = std::make_unique<CTavoChannel>(this, i);
}

CTavoDevice::~CTavoDevice() {
  // A started device is shut down by its owner; this only makes sure nothing runs
  // on a deleted object.
  Shutdown();
}

DWORD CTavoDevice::MaxTelSizeForLinkType(INT linkType) {
  switch (linkType) {
    case TAVO_LINK_PROFIBUS: return 500;
    case TAVO_LINK_TCPIP: return 4000;
    case TAVO_LINK_USB: return 4096;
    default: return 900;
  }
}

CTavoChannel* CTavoDevice::GetChannel(int number) const {
  if (number < 0 || number >= TAVO_CHANNEL_COUNT) return nullptr;
  return channels_[number].get();
}

WORD CTavoDevice::Init() {
  TavoLogAt("CTavoDevice::Init() ...", TAVO_LOG_DEBUG);
  WORD r = 0;
  WORD k = 0;
  if (const CTavoConfigDriver* driver = TavoConfigDriverGet()) {
    for (auto& channel : channels_) {
      channel->SetRetryParameters(driver->GetMaxRetry(), driver->GetStartTimeout(), driver->GetRetransmitPrevNetEti());
    }
  }
  configDevice_->Read(name_);
  const INT type = configDevice_->GetTyp();

  r = ReadLinkInfo();
  if (r == 0) {
    r = TavoDeviceMgr().CheckLinkInUse(this);
    if (r == 0) {
      maxTelSize_ = MaxTelSizeForLinkType(type);
      TavoLogAt("CTavoDevice::Init() ... create log file", TAVO_LOG_DEBUG);
      trace_ = std::make_unique<CTavoAedvLog>(name_, configDevice_->GetAedvSave(),
                                              static_cast<DWORD>(configDevice_->GetAedvSize()));
      TavoLogAt("CTavoDevice::Init() ... LinkInit()", TAVO_LOG_DEBUG);
      k = r = LinkInit();
      if (k == 0 || k == TAVO_RC_WAITING_ALIVE) {
        TavoLogAt("CTavoDevice::Init() ... ReceiveThreadInit()", TAVO_LOG_DEBUG);
        r = ReceiveThreadInit();
      }
    }
    // The alive thread follows a running receive thread only: a receive thread
    // that did not start fails the open also while the link still waits.
    if (type != TAVO_LINK_SCANNER && type != TAVO_LINK_TERMINAL && r == 0) {
      TavoLogAt("CTavoDevice::Init() ... AliveThreadInit()", TAVO_LOG_DEBUG);
      r = AliveThreadInit();
    }
    if (r == 0) {
      TavoLogAt("CTavoDevice::Init() ... m_pConfigDevice->GetSoftwareVersion()", TAVO_LOG_DEBUG);
      softwareVersion_ = static_cast<DWORD>(configDevice_->GetVersion());
      bool versionRead = false;
      for (int run = 1; run <= 2; ++run) {
        r = ProbeDevice(run, &k, &versionRead);
        if (r == 0) {
          if (run == 1) {
            TavoLogAt("CTavoDevice::Init() ... initialization succeeds on first try!", TAVO_LOG_DEBUG);
          }
          break;
        }
      }
    }
    if (r == 0) {
      TavoLogAt("CTavoDevice::Init() ... m_pServiceHandler->Set...()", TAVO_LOG_DEBUG);
      if (const CTavoConfigDriver* driver = TavoConfigDriverGet()) {
        serviceHandler_->SetSaveService(driver->GetSaveService());
        serviceHandler_->SetSaveServiceLogSize(driver->GetSaveServiceLogSize());
      }
    }
  }
  if (k == TAVO_RC_WAITING_ALIVE) {
    TavoLogAt("CTavoDevice::Init() device opened with DEV_WAITING_ALIVE_E", TAVO_LOG_ERROR);
  }
  if (r != 0) {
    TavoLogAt(platform::format("CTavoDevice::Init() failed with error %d", r), TAVO_LOG_ERROR);
    Shutdown();
  }
  return r;
}

WORD CTavoDevice::ProbeDevice(int run, WORD* linkResult, bool* versionRead) {
  TavoLogAt(platform::format("CTavoDevice::Init() ... try access, run num. %d", run), TAVO_LOG_DEBUG);
  const INT type = configDevice_->GetTyp();
  if (type == TAVO_LINK_SCANNER || type == TAVO_LINK_TERMINAL) return 0;
  WORD r = 0;
  if (*linkResult == 0 && softwareVersion_ >= 66000) {
    TavoLogAt("CTavoDevice::Init() ... ReadTavoSoftwareVersion()", TAVO_LOG_DEBUG);
    r = ReadTavoSoftwareVersion(&softwareVersion_);
    if (r == 4) r = 0;
    if (r == TAVO_RC_TRANSFER && IsSerialProbeType(type) && configDevice_->GetForceOpenDevice()) {
      r = 0;
      *linkResult = TAVO_RC_WAITING_ALIVE;
    }
    *versionRead = true;
  }
  if (r == 0 && !*versionRead && *linkResult == 0) {
    TavoLogAt("CTavoDevice::Init() ... ReadWeightDim()", TAVO_LOG_DEBUG);
    WORD value = 0;
    r = ReadWeightDim(&value);
    *versionRead = true;
  }
  return r;
}

WORD CTavoDevice::ReadLinkInfo() {
  TavoLogAt("CTavoDevice::ReadLinkInfo() ...", TAVO_LOG_DEBUG);
  WORD rc = 0;
  configLink_ = CTavoConfigLink::Create(this, configDevice_.get());
  configLink_->Read();
  const INT type = configDevice_->GetTyp();
  const INT id = configLink_->GetId();
  if (type == TAVO_LINK_BRIDGE && (id < 1 || id > 126)) {
    TavoLogAt(platform::format("CTavoDevice::ReadLinkInfo(%s): SBusAddr invalid", name_), TAVO_LOG_ERROR);
    rc = TAVO_RC_INVALID_DEVICE;
  } else if (type == TAVO_LINK_PROFIBUS && !holdsProfibusUnit_) {
    holdsProfibusUnit_ = TavoDeviceMgr().TakeProfibusUnit();
    if (!holdsProfibusUnit_) rc = TAVO_RC_NO_PB_UNIT;
  }
  if (type == 0 || configDevice_->GetBereich() == 0 || configDevice_->GetTavotyp() == 0) {
    TavoLogAt(platform::format("CTavoDevice::ReadAddressInfo(%s): device configuration invalid", name_), TAVO_LOG_ERROR);
    rc = TAVO_RC_INVALID_DEVICE;
  }
  if (id < 0 || id > 126 || (id == 0 && type == TAVO_LINK_PROFIBUS)) {
    TavoLogAt(platform::format("CTavoDevice::ReadAddressInfo(%s): parameter 'id' invalid", name_), TAVO_LOG_ERROR);
    rc = TAVO_RC_INVALID_DEVICE;
  }
  TavoLogAt(platform::format("CTavoDevice::ReadLinkInfo(%s)... rc = %d", name_, rc), TAVO_LOG_DEBUG);
  return rc;
}

WORD CTavoDevice::LinkInit() {
  if (configDevice_->GetTyp() == TAVO_LINK_BRIDGE) {
    auto* bridge = dynamic_cast<CTavoConfigLinkBridge*>(configLink_.get());
    const std::string master = bridge ? bridge->GetUsedBridge() : std::string();
    // A bridge cannot reach its device through itself (its own section, in any case).
    if (strcasecmp(master.c_str(), name_) == 0) {
      TavoLogAt(platform::format("CTavoDevice::LinkInit(%s): the device names itself as its bridge", name_), TAVO_LOG_ERROR);
      return TAVO_RC_INVALID_DEVICE;
    }
    CTavoDevice* device = nullptr;
    WORD rc = TavoDeviceMgr().OpenDevice(master.c_str(), &device, 3000);
    if ((rc == 0 || rc == TAVO_RC_MASTER_OPEN) && device) {
      bridgeMaster_ = device;
      device->SetBridgeClient(GetLinkAddress(), this);
      return 0;
    }
    return rc == 0 ? TAVO_RC_INVALID_DEVICE : rc;
  }
  if (link_) return 0;
  return CTavoLinkFactory::GetInstance().CreateLink(configLink_.get(), &link_);
}

void CTavoDevice::LinkExit() {
  if (bridgeMaster_) {
    bridgeMaster_->ClearBridgeClient(GetLinkAddress());
    CTavoDevice* master = bridgeMaster_;
    bridgeMaster_ = nullptr;
    TavoDeviceMgr().CloseDevice(master);
  }
  if (link_) {
    CTavoLink* link = link_;
    link_ = nullptr;
    CTavoLinkFactory::GetInstance().ReleaseLink(link);
  }
  // Only a unit this device took goes back: a start that failed with 108 holds none.
  if (holdsProfibusUnit_) {
    holdsProfibusUnit_ = false;
    TavoDeviceMgr().GiveProfibusUnit();
  }
}

WORD CTavoDevice::ReceiveThreadInit() {
  receiveThread_ = std::make_unique<CTavoReceiveThread>();
  // Kept also when it did not start (see Shutdown): the device is in the map.
  const WORD rc = receiveThread_->Start(this);
  receiveThreadView_.store(receiveThread_.get(), std::memory_order_release);
  return rc;
}

WORD CTavoDevice::AliveThreadInit() {
  aliveThread_ = std::make_unique<CTavoAliveThread>();
  // Kept also when it did not start (see Shutdown): the device is in the map.
  const WORD rc = aliveThread_->Start(this);
  aliveThreadView_.store(aliveThread_.get(), std::memory_order_release);
  return rc;
}

WORD CTavoDevice::Shutdown() {
  // Stopped in the order alive thread, receive thread, link; but the thread objects
  // stay with the device until it is deleted: the receive thread may pass an alive
  // message on until it has stopped, the link's receiver may forward a telegram
  // until the link has stopped, and a Profibus card's receiver, which outlives the
  // device's link, may forward one as long as the device is in the device map (a
  // failed start shuts the device down before the manager takes it out). What
  // reaches a stopped thread is freed with it.
  if (aliveThread_ && aliveThread_->QueryState() == TAVO_THREAD_RUNNING) aliveThread_->Stop(INFINITE);
  if (receiveThread_ && receiveThread_->QueryState() == TAVO_THREAD_RUNNING) receiveThread_->Stop(INFINITE);
  LinkExit();
  trace_.reset();
  return 0;
}

WORD CTavoDevice::Send(int* channel, CTavoTel* tel, DWORD channelTimeoutMs) {
  return SendOnChannel(channel, tel, channelTimeoutMs, nullptr);
}

WORD CTavoDevice::SendPrepared(CTavoTel* tel) {
  if (!tel) return TAVO_RC_TRANSFER;
  tel->deviceName = name_;
  const CTavoConfigDriver* driver = TavoConfigDriverGet();
  tel->PrepareToSend(static_cast<BYTE>(driver ? driver->GetOwnAddress() : 1), static_cast<BYTE>(GetLinkAddress()));
  const WORD rc = SendToLink(tel, true);
  FreeTel(tel);
  return rc;
}

WORD CTavoDevice::SendToLink(CTavoTel* tel, bool trace) {
  if (configDevice_->GetTyp() == TAVO_LINK_BRIDGE) {
    if (!bridgeMaster_) return TAVO_RC_TRANSFER;
    const WORD rc = bridgeMaster_->SendToLink(tel, false);
    if (rc == 0) TraceTel(tel);
    return rc;
  }
  tel->CreateSendEvent();
  CTavoEvent* event = tel->SendEvent();
  if (!event) {
    TavoLogAt("CTavoDevice::SendToLink(): telegram has no send event!", TAVO_LOG_ERROR);
    return TAVO_RC_TRANSFER;
  }
  if (!link_) {
    TavoLogAt("CTavoDevice::SendToLink(): transfer event failure", TAVO_LOG_ERROR);
    return TAVO_RC_TRANSFER;
  }
  tel->linkByte = static_cast<BYTE>(configDevice_->GetBereich());
  tel->sendResult = 0;
  // From here the link holds the telegram until it signals the send event: it has
  // been sent, or the link gave it up (also when it stops), and wrote the result.
  link_->SendOrPutTel(tel);
  if (event->Wait(INFINITE) != 0) {
    TavoLogAt("CTavoDevice::SendToLink(): transfer event failure", TAVO_LOG_ERROR);
    return TAVO_RC_TRANSFER;
  }
  const WORD rc = static_cast<WORD>(tel->sendResult);
  if (rc == 0 && trace) TraceTel(tel);
  return rc;
}

void CTavoDevice::TraceTel(CTavoTel* tel) {
  if (trace_) trace_->LogTel(tel);
}

WORD CTavoDevice::Receive(int channel, CTavoTel** tel, BOOL* more, DWORD timeoutMs) {
  CTavoChannel* ch = GetChannel(channel);
  if (!ch) return TAVO_RC_BAD_RECEIVE_HANDLE;
  return ch->Receive(tel, more, timeoutMs, nullptr);
}

WORD CTavoDevice::AbortChannel(int channel) {
  CTavoChannel* ch = GetChannel(channel);
  if (!ch) return TAVO_RC_BAD_RECEIVE_HANDLE;
  return ch->Abort(nullptr);
}

CTavoTel* CTavoDevice::CreateTel(WORD addressWord, WORD dataSize) {
  return ::CreateTel(nullptr, name_, addressWord, dataSize);
}

void CTavoDevice::FreeTel(CTavoTel* tel) { ::FreeTel(tel); }

void CTavoDevice::SetBridgeClient(INT linkAddress, CTavoDevice* device) {
  if (linkAddress < 0 || linkAddress >= TAVO_BRIDGE_CLIENTS) return;
  std::lock_guard guard(deviceLock_);
  bridgeClients_[linkAddress] = device;
}

void CTavoDevice::ClearBridgeClient(INT linkAddress) { SetBridgeClient(linkAddress, nullptr); }

CTavoChannelHost* CTavoDevice::GetBridgeClient(INT linkAddress) const {
  if (linkAddress < 0 || linkAddress >= TAVO_BRIDGE_CLIENTS) return nullptr;
  std::lock_guard guard(deviceLock_);
  return bridgeClients_[linkAddress];
}
