// Test helpers for telegrams: the pool started for each test (its leftover count
// checked at the end), and a small builder for request and response telegrams.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

#include "tavo_tel.h"
#include "tavo_tel_mgr.h"
#include "testkit/tel.h"

using testkit::TelDeleter;
using testkit::TelPtr;

class TelTest : public ::testing::Test {
 protected:
  void SetUp() override { TavoTelMgrInit(); }
  void TearDown() override {
    EXPECT_EQ(TavoTelMgrGet()->GetCount(), 0u) << "telegrams left in the pool";
    TavoTelMgrExit();
  }

  // A telegram with the given address word, filled by `fill` and framed.
  static TelPtr MakeTel(WORD addressWord, const std::function<void(CTavoTel&)>& fill) {
    TelPtr tel(CreateTel(nullptr, nullptr, addressWord, 200));
    EXPECT_NE(tel, nullptr);
    fill(*tel);
    tel->PrepareToSend(1, 2);
    return tel;
  }
  // A command with a 2-byte value.
  static TelPtr Word(WORD code, WORD value, WORD addressWord = 0) {
    return MakeTel(addressWord, [&](CTavoTel& t) { t.PutWCom(code, value); });
  }
  // A nested-list command holding 2-byte operands.
  static TelPtr List(WORD code, std::initializer_list<std::pair<WORD, WORD>> operands, WORD addressWord = 0) {
    return MakeTel(addressWord, [&](CTavoTel& t) {
      t.PutVComBegin(code);
      for (const auto& [op, value] : operands) t.PutWCom(op, value);
      t.PutVComEnd();
    });
  }
};
