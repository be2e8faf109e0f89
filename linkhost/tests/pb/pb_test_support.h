// The fixture of the Profibus link tests: a fresh root with the device file, the
// telegram pool, the error log at TRACE level, and the card service's stand-in
// registered under its class; helpers that send a telegram through a link the way
// a device does and read the log so far.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../config_test_support.h"
#include "comdpr_standin.h"
#include "settings/config_driver.h"
#include "settings/config_link.h"
#include "links/profibus/config_link_pb.h"
#include "platform/files.h"
#include "links/tavo_link.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

class PbTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    TavoTelMgrInit();
    OpenLog("PbLog", TAVO_LOG_TRACE);
  }
  void TearDown() override {
    if (TavoLogGet()) TavoLogDestroy();
    TavoConfigDriverDestroy();
    TavoTelMgrExit();
  }

  // Settings of a Profibus device section (read from the device file).
  CTavoConfigLinkPb& Settings(const char* name) {
    auto s = std::make_unique<CTavoConfigLinkPb>(nullptr, name, 2);
    s->Read();
    settings_.push_back(std::move(s));
    return *settings_.back();
  }

  // Puts a telegram of these raw bytes into the link's send queue and waits (at
  // most 10 s) for its send result, as a device does; -1 when none came.
  static SHORT Send(CTavoLink& link, const std::vector<BYTE>& bytes) {
    CTavoTel* tel = CreateTel(nullptr, nullptr, 0, static_cast<WORD>(bytes.size()));
    EXPECT_TRUE(tel->SetContent(bytes.data(), bytes.size()));
    tel->CreateSendEvent();
    link.PutSendTel(tel);
    if (tel->SendEvent()->Wait(10000) != 0) return -1;  // the telegram stays the link's
    const SHORT result = tel->sendResult;
    FreeTel(tel);
    return result;
  }
  static std::vector<BYTE> Telegram(size_t length, BYTE first = 0xD0) {
    std::vector<BYTE> t(length);
    for (size_t i = 0; i < length; ++i) t[i] = static_cast<BYTE>(i * 7 + 3);
    if (length > 0) t[0] = first;
    return t;
  }

  ComDprStandInServer server_;
  std::vector<std::unique_ptr<CTavoConfigLinkPb>> settings_;
};
