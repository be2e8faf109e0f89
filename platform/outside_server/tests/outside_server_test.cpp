// The stand-in server as its clients meet it: started through activation, its
// device-information object answering the simulated device list.
#include <gtest/gtest.h>

#include "outside_server/outside_server.h"
#include "outside_server/pelk_device_info.h"
#include "outside_server/simulated_devices.h"
#include "platform/apartment.h"
#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "platform/process.h"
#include "platform/test_root.h"

namespace {

// Registers the server and enters COM for every test. The member root_ is constructed before SetUp
// and destroyed after TearDown, so it outlasts both the registration step and the COM session.
class OutsideServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must succeed before Create is called, as activation finds the server through its
    // registration.
    ASSERT_EQ(outside_server::RegisterServer(platform::executable_dir() + "/../bin/outside-commserver"), 0);
    ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  }
  void TearDown() override { platform::CoUninitialize(); }

  // Asks for a local server, so the calls go to a separate process. On failure the pointer is
  // returned empty, and the tests stop at their own assertion.
  platform::ComPtr<IPelkDeviceInfo> Create() {
    platform::ComPtr<IPelkDeviceInfo> info;
    EXPECT_EQ(platform::create_instance(CLSID_PelkDeviceInfo, CLSCTX_LOCAL_SERVER, &info), S_OK);
    return info;
  }

  platform::TestRoot root_;
};

TEST_F(OutsideServer, AnswersTheSimulatedDeviceListAfterOpen) {
  // The second device has no type, so the expected text below ends after its devCategory entry.
  const std::vector<outside_server::SimulatedDevice> devices = {{u"Lumo Port 1", 2, 19}, {u"Mirex", 1, std::nullopt}};
  ASSERT_TRUE(outside_server::SetSimulatedDevices(devices));
  auto info = Create();
  ASSERT_TRUE(info);

  BSTR list = nullptr;
  // Starting at -1 shows that the calls really write these values, since 0 would pass for success.
  LONG count = -1, result = -1;
  // Before Open the call itself succeeds and the refusal stands in result.
  ASSERT_EQ(info->GetDevice(&list, &count, &result), S_OK);
  EXPECT_EQ(result, outside_server::kPelkNotOpen);
  platform::SysFreeString(list);

  platform::Bstr user(u"PelkDeviceInfo");
  ASSERT_EQ(info->Open(user.get(), &result), S_OK);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(info->GetDevice(&list, &count, &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(count, 2);
  // Built with the BSTR's own length, so the whole string is compared and not just the part before
  // a null character.
  EXPECT_EQ(std::u16string(list, platform::SysStringLen(list)),
            u"PARA02|name|Lumo Port 1|PARA02|devCategory|2|PARA02|devType|19|PARA02|name|Mirex|PARA02|devCategory|1|");
  platform::SysFreeString(list);
}

TEST_F(OutsideServer, OpenWithoutAClientNameIsExplainedByError) {
  auto info = Create();
  ASSERT_TRUE(info);
  platform::Bstr empty(u"");
  LONG result = 0, error = 0, system = -1;
  ASSERT_EQ(info->Open(empty.get(), &result), S_OK);
  EXPECT_EQ(result, outside_server::kPelkNoClient);
  BSTR text = nullptr;
  // The error is kept in the object, so it has to be asked from the one whose Open was refused.
  ASSERT_EQ(info->Error(&error, &system, &text), S_OK);
  EXPECT_EQ(error, outside_server::kPelkNoClient);
  EXPECT_EQ(std::u16string(text, platform::SysStringLen(text)), u"no client name given");
  platform::SysFreeString(text);
}

TEST_F(OutsideServer, NotRegisteredMeansNoObject) {
  // Takes back the registration made in SetUp; the class is then unknown, which differs from a
  // server that fails to start.
  ASSERT_EQ(outside_server::UnregisterServer(), 0);
  platform::ComPtr<IPelkDeviceInfo> info;
  EXPECT_EQ(platform::create_instance(CLSID_PelkDeviceInfo, CLSCTX_LOCAL_SERVER, &info), REGDB_E_CLASSNOTREG);
}

}  // namespace
