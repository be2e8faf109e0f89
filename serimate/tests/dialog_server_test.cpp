// The main dialog over the whole thread stack (controller, progress bar, device
// worker) against a scripted stand-in of the outside communication server's
// device: pick a device, read, change a field, write, set the password, reboot,
// and a device the server refuses; the fields, modes and boxes after each step.
#include <gtest/gtest.h>

#include "dialog_test_support.h"
#include "kelv/crypt/crypt.h"

namespace {

using namespace nsSerimate::res;
using smtest::Narrow;

class DialogServerTest : public smtest::DialogFixture {
 protected:
  void SetUp() override {
    // Must come before Open, as the dialog takes the settings file as it is when it is made.
    Setting("DRIVER", "Driver", "PELK");
    proxy->firmware = 1300;
    proxy->answers["?LV01|GLA8|0|GLA9|0|GLAA|0|GLE0|0|GLE1|0|GW38|0|LX02"] = {
        "LV01|GLA8|-1062731775|GLA9|-256|GLAA|0|LX02", "LV01|GLE0|5|GLE1|6|GW38|1|LX02"};
    proxy->answers["?SL80|0"] = {"SL80|3"};
    proxy->answers["?WT20|0"] = {"WT20|00:11:22:33:44:55"};
    proxy->answers["?SV21|LX02"] = {"SV21|ST20|host-3|SW28|1|SL30|-1062731518|SL31|0|LX02"};
    // With forward set, commands go on to the real controller instead of only being recorded.
    Open({"Dev B", "Dev A"}, &clock).forward = true;
  }
  // Empties the list as it reads it, so each step sees only the calls made since the last look.
  std::vector<std::string> Calls() {
    std::lock_guard lock(proxy->mutex);
    auto calls = proxy->calls;
    proxy->calls.clear();
    return calls;
  }
  static bool Contains(const std::vector<std::string>& calls, const std::string& prefix) {
    for (const auto& c : calls)
      if (c.starts_with(prefix)) return true;
    return false;
  }
  smtest::RecordingClock clock;
};

TEST_F(DialogServerTest, ReadChangeWritePasswordAndReboot) {
  auto& d = *dlg;
  // The devices are shown sorted, so entry 1 is Dev B although it was given first.
  ASSERT_TRUE(d.input_select(IDC_PORT, 1));
  ASSERT_TRUE(d.input_click(IDC_READ));
  // The count runs on over the dialog's life, so the later steps wait for 2, 3 and 4.
  ASSERT_TRUE(WaitApplied("ReturnCode", 1));
  EXPECT_EQ(Calls().front(), "open Dev B check=0");
  EXPECT_EQ(d.text(IDC_ADDRESS), "192.168.0.1");
  EXPECT_EQ(d.text(IDC_SUBNET), "255.255.255.0");
  EXPECT_EQ(d.text(IDC_DNS1), "192.168.1.2");
  EXPECT_EQ(d.text(IDC_HOST_NAME), "host-3");
  EXPECT_EQ(d.text(IDC_MAC), "00:11:22:33:44:55");
  EXPECT_EQ(d.text(IDC_BRIDGE), "5");
  EXPECT_EQ(d.text(IDC_SYSTEM_ID), "6");
  EXPECT_EQ(d.cur_sel(IDC_BUS_ADDRESS), 3);
  EXPECT_EQ(d.cur_sel(IDC_BUS_TYPE), 1);
  EXPECT_EQ(d.cur_sel(IDC_NET_CONF), 1);
  // Fixed addresses + DNS: addresses and name servers, not the host name.
  EXPECT_EQ(Enabled({IDC_WRITE, IDC_ADDRESS, IDC_DNS1, IDC_HOST_NAME}), (std::vector<bool>{1, 1, 1, 0}));
  EXPECT_FALSE(d.Marquee());
  EXPECT_EQ(d.pos(IDC_PROGRESS), 0);

  ASSERT_TRUE(d.input_text(IDC_ADDRESS, "10.1.2.3"));
  ASSERT_TRUE(d.input_click(IDC_WRITE));
  ASSERT_TRUE(WaitApplied("ReturnCode", 2));
  const auto written = Calls();
  EXPECT_TRUE(Contains(written, "send !SV21|ST20|host-3|SW28|1|SL30|-1062731518|SL31|0|SV22|GLA8|167838211|"))
      << ::testing::PrintToString(written);
  EXPECT_TRUE(d.enabled(IDC_WRITE));

  nsKelvUtilities::CCrypt crypt;
  std::u16string record;
  std::int32_t random = 55;
  // The answer to the password query has to hold a record in CryptText's form, so the test makes
  // one from "old".
  ASSERT_EQ(crypt.CryptText(u"old", record, &random), 0);
  proxy->answers["?WVDD|WW0C|82|WT25||LX02"] = {"WVDD|WW0C|82|WT25|" + Narrow(record) + "|LX02"};
  ASSERT_TRUE(d.input_text(IDC_PASSWORD, "new1"));
  ASSERT_TRUE(d.input_click(IDC_SET_PASSWORD));
  ASSERT_TRUE(WaitApplied("ReturnCode", 3));
  // Checked by its beginning only, since the encrypted record behind it is not compared.
  EXPECT_TRUE(Contains(Calls(), "send !WVDD|WW0C|82|WT25|"));

  // One result is used per attempt: the first open after the reboot fails and the second succeeds.
  proxy->openResults = {-12001, 0};  // the device is back at the second attempt
  ASSERT_TRUE(d.input_click(IDC_REBOOT));
  ASSERT_TRUE(WaitApplied("ReturnCode", 4));
  const auto rebooted = Calls();
  EXPECT_TRUE(Contains(rebooted, "reboot")) << ::testing::PrintToString(rebooted);
  EXPECT_TRUE(Contains(rebooted, "open Dev B check=1")) << ::testing::PrintToString(rebooted);
  EXPECT_EQ(clock.Waits().front(), nsSerimate::SM_REBOOT_WAIT_MS);
  // Covers the whole run: none of the four operations may have shown a message.
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_FALSE(d.enabled(IDC_WRITE));  // idle after the reboot
}

TEST_F(DialogServerTest, RefusedDeviceShowsItsCodeAndClears) {
  proxy->openResults = {-12001};
  // The reply has to be ready before the click, because the box opens while the answer is being
  // applied.
  ui.answer_box(platform::IDOK);
  ASSERT_TRUE(dlg->input_click(IDC_READ));
  ASSERT_TRUE(WaitApplied("ReturnCode", 1));
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Error TavoNet/PELK: >-12001<");
  EXPECT_EQ(dlg->text(IDC_ADDRESS), "0.0.0.0");
  EXPECT_FALSE(dlg->enabled(IDC_WRITE));
  // Reading stays possible, so the user can try again, while writing is locked because no data was
  // read.
  EXPECT_TRUE(dlg->enabled(IDC_READ));
}

}  // namespace
