// Test helpers for devices: a scripted link that answers like a printer (or stays
// silent), installed in the link factory for chosen link types, and a fixture
// that starts the device manager in a fresh machine root with the error log on.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config_test_support.h"
#include "device/tavo_device.h"
#include "device/tavo_device_mgr.h"
#include "links/tavo_link.h"
#include "links/tavo_link_factory.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

// What the scripted line does, shared by all its links.
struct LineScript {
  bool silent = false;             // every telegram is given up with 105
  std::atomic<bool> stalled{false};  // the line takes no telegram at all
  std::string versionText = "7.40";
  WORD versionReply = 0x970C;      // the command of the answer to 0x970C
  std::mutex lock;
  std::vector<std::pair<WORD, std::string>> sent;  // command and text operand ("" for none)

  std::vector<WORD> Commands() {
    std::lock_guard guard(lock);
    std::vector<WORD> out;
    for (const auto& s : sent) out.push_back(s.first);
    return out;
  }
};

// A link whose thread takes each telegram from the send queue, reports it sent
// (or given up on a silent line) and hands the device an answer: 0x970C gets the
// version text, 0x0120 the value 5, anything else an acknowledgement 0x4100.
class ScriptedLink : public CTavoLink {
 public:
  ScriptedLink(CTavoConfigLink* settings, LineScript* script) : CTavoLink(settings), script_(script) {}
  ~ScriptedLink() override { Exit(); }
  WORD Init() override {
    thread_ = std::thread([this] { Run(); });
    return 0;
  }
  WORD Exit() override {
    if (thread_.joinable()) {
      stop_ = true;
      WakeSender();
      thread_.join();
    }
    StopSendQueue();
    return 0;
  }

 private:
  void Run() {
    while (!stop_) {
      if (script_->stalled) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      CTavoTel* tel = GetSendTel(INFINITE);
      if (!tel || IsMarkerTel(tel)) continue;
      if (script_->stalled) {
        SendQueue().PutHead(tel);  // taken while the line went quiet: it waits again
        continue;
      }
      WORD command = 0;
      std::string text;
      tel->StartRead();
      tel->GetWord(&command);
      if (command == 0x970C) tel->GetTxt(text);
      const BYTE to = tel->Buffer()[3];
      const BYTE from = tel->Buffer()[2];
      {
        std::lock_guard guard(script_->lock);
        script_->sent.emplace_back(command, text);
      }
      const bool silent = script_->silent;
      // Hands the telegram back to its waiting sender; no touching it after this.
      tel->sendResult = silent ? 105 : 0;
      tel->PostSendEvent();
      if (silent) continue;
      CTavoTel* reply = CreateTel(nullptr, nullptr, 0, 200);
      if (command == 0x970C) {
        if (script_->versionReply == 0x970C) {
          reply->PutTCom(0x970C, script_->versionText.c_str(), 0);
        } else {
          reply->PutWCom(script_->versionReply, 0x970C);
        }
      } else if (command == 0x0120) {
        reply->PutWCom(0x0120, 5);
      } else {
        reply->PutWCom(0x4100, command);
      }
      reply->PrepareToSend(to, from);
      ForwardReceivedTel(reply);
    }
  }

  LineScript* script_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class DeviceTest : public ConfigFileTest {
 protected:
  // `sections` is appended to the device file after its DRIVER and DEBUG sections.
  void Start(const std::string& sections, std::initializer_list<INT> scriptedTypes = {TAVO_LINK_SERIAL}) {
    WriteFile(kTavoDeviceFileName,
              "[DRIVER]\nownAddress=1\n[DEBUG]\nLogError=1\nDebugLevel=0\nErrorFile=DevTest\n" + sections);
    std::string logFolder;
    ASSERT_TRUE(GetLogFolder(logFolder));
    platform::create_directories(logFolder);
    TavoDeviceMgr().Init();
    for (INT type : scriptedTypes) {
      types_.push_back(type);
      CTavoLinkFactory::GetInstance().SetLinkCreator(
          type, [this](CTavoConfigLink& s) { return std::make_unique<ScriptedLink>(&s, &script_); });
    }
  }
  void TearDown() override {
    for (INT type : types_) CTavoLinkFactory::GetInstance().SetLinkCreator(type, nullptr);
    if (TavoTelMgrGet()) {
      EXPECT_EQ(TavoTelMgrGet()->GetCount(), 0u) << "telegrams left in the pool";
    }
    TavoDeviceMgr().Destroy();
  }
  WORD Open(const char* name, CTavoDevice** device = nullptr, DWORD timeoutMs = 3000) {
    CTavoDevice* d = nullptr;
    const WORD rc = TavoDeviceMgr().OpenDevice(name, &d, timeoutMs);
    if (device) *device = d;
    return rc;
  }
  std::string Log() {
    std::string text;
    platform::read_whole_file(TavoLogGet()->GetFileName(), &text);
    return text;
  }

  LineScript script_;
  std::vector<INT> types_;
};
