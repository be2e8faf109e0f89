// A simulated card started by the driver, for the request and bookkeeping tests.
#pragma once
#include "card_fixture.h"
#include "driver/dpr_driver.h"

namespace profibus::testing {

class StartedCard : public SimCard {
 protected:
  void SetUp() override {
    SimCard::SetUp();
    DprTaskRecord task{kTasks, 0, 0};
    ASSERT_EQ(DprStartCard(task, kCard), 0);
  }
  void TearDown() override {
    DprCloseCard(kCard);
    SimCard::TearDown();
  }
  // The last request the card took with this layer and code.
  pbcard::SimRequest last(std::uint16_t layer, std::uint16_t code) const {
    auto all = firmware->requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->header.layer == layer && it->header.code == code) return *it;
    ADD_FAILURE() << "no request " << layer << "/" << code;
    return {};
  }
  int count(std::uint16_t layer, std::uint16_t code) const {
    int n = 0;
    for (const auto& r : firmware->requests()) n += r.header.layer == layer && r.header.code == code;
    return n;
  }
  bool traced(const std::string& line) const {
    for (const auto& t : firmware->trace())
      if (t == line) return true;
    return false;
  }

  static constexpr std::uint8_t kTasks = 20;
};

}  // namespace profibus::testing
