// The card service's process in this process: the logger made at the start from
// the configuration, the options that say what they do, and a run of a program
// that is not registered.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bookkeeping/card_channels.h"
#include "card_fixture.h"
#include "card_view.h"
#include "comdpr/com_dpr.h"
#include "config/service_config.h"
#include "host/service_host.h"
#include "object/com_dpr_object.h"
#include "platform/apartment.h"
#include "platform/com_runtime.h"
#include "platform/files.h"
#include "platform/notifier.h"
#include "platform/registry.h"
#include "platform/test_root.h"
#include "profibus_vendor/vendor_api.h"

namespace profibus {
namespace {

class ServiceHost : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::to_native_path("C:\\pblog");
    std::filesystem::create_directories(folder_);
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    platform::reg_set_string(HKEY_LOCAL_MACHINE, kConfigKey, "LogfilePath", "C:\\pblog");
    platform::reg_set_string(HKEY_LOCAL_MACHINE, kConfigKey, "VendorLibrary", PB_VENDOR_LIB);
    // With 0 stored the start has no card to set up; a missing value would mean 8 cards.
    platform::reg_set_dword(HKEY_LOCAL_MACHINE, kConfigKey, "DprKartenAnzahl", 0);
  }
  std::string LogText() const {
    std::string text;
    platform::read_whole_file(folder_ + "/profibus.log", &text);
    return text;
  }
  // The stand-in's counters; the library stays loaded for the process.
  static const pbvendor::SimCounters& Counters() {
    // Loading the same library again yields the instance already in the process, so these are the
    // counters the service moves. They run on from test to test, and only differences mean
    // anything.
    static void* const lib = dlopen(PB_VENDOR_LIB, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr);
    auto get = reinterpret_cast<pbvendor::PfnGetCounters>(dlsym(lib, "PbSimGetCounters"));
    return *get();
  }
  platform::TestRoot root_;
  std::string folder_;
};

TEST_F(ServiceHost, LogLevelZeroMakesNoLogAndALevelOpensItWithTheStartLines) {
  platform::reg_set_dword(HKEY_LOCAL_MACHINE, kConfigKey, "LogLevel", 0);
  StartServer();
  StopServer(false);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/profibus.log"));

  // Only the low byte of Keep Old File counts: 0x100 keeps no old file.
  platform::reg_set_dword(HKEY_LOCAL_MACHINE, kConfigKey, "LogLevel", 3);
  platform::reg_set_dword(HKEY_LOCAL_MACHINE, kConfigKey, "Keep Old File", 0x100);
  // The start line prints the priority in hexadecimal, so 0x80 shows as prio: 80 and not as 128.
  // Size is not stored here; the 10000000 in the lines below is the reader's default.
  platform::reg_set_dword(HKEY_LOCAL_MACHINE, kConfigKey, "Priority", 0x80);
  StartServer();
  StopServer(false);
  const std::string text = LogText();
  EXPECT_NE(text.find("- max size: 10000000, level: 3, old: no\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" | STA | Begin Start Server ...\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" | STA | logStufe: 3, size: 10000000, old: 0, prio: 80\r\n"), std::string::npos) << text;
}

TEST_F(ServiceHost, LongOptionsSayWhatTheyDoAndAnUnregisteredRunTearsTheLibraryDown) {
  platform::RecordingNotifier notifier;
  platform::ScopedNotifier scoped(notifier);
  ASSERT_EQ(ProfibusMain("profibus -Version"), 0);

  // Not registered: the library is set up twice (binding and start) and torn
  // down once before the registry's error ends the program.
  const std::uint32_t dekonstruktor = Counters().dekonstruktor_calls;
  EXPECT_EQ(ProfibusMain("profibus -Embedding"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Counters().dekonstruktor_calls, dekonstruktor + 1);

  // The firewall command is there, but a local server of this machine asks
  // nothing of it.
  const std::string system32 = platform::known_folder(platform::KnownFolder::System32);
  platform::create_directories(system32);
  ASSERT_TRUE(platform::copy_file(NETSH_PROGRAM, system32 + "\\netsh", false));
  std::filesystem::permissions(platform::to_native_path(system32 + "\\netsh"), std::filesystem::perms::owner_all);
  ASSERT_EQ(ProfibusMain("profibus -RegServer"), 0);
  // The rule is absent although a netsh is in place to be run, so its absence cannot come from a
  // missing command.
  EXPECT_FALSE(platform::reg_get_string(HKEY_LOCAL_MACHINE,
                                        "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\"
                                        "FirewallPolicy\\FirewallRules",
                                        "Orvanta-Profibus"));
  EXPECT_EQ(platform::reg_get_string(HKEY_CLASSES_ROOT, "AppID\\{6175E5F4-B4B0-11D4-9A75-0050040CFA55}", ""),
            std::optional<std::string>("Profibus"));
  EXPECT_FALSE(platform::reg_get_string(HKEY_CLASSES_ROOT, "AppID\\{6175E5F4-B4B0-11D4-9A75-0050040CFA55}", "RunAs"));
  EXPECT_EQ(platform::reg_get_string(HKEY_CLASSES_ROOT, "AppID\\Profibus.EXE", "AppID"),
            std::optional<std::string>("{6175E5F4-B4B0-11D4-9A75-0050040CFA55}"));
  EXPECT_EQ(platform::reg_get_string(HKEY_CLASSES_ROOT, "TypeLib\\{6175E5F3-B4B0-11D4-9A75-0050040CFA55}\\1.0", ""),
            std::optional<std::string>("Profibus 1.0 Typbibliothek"));
  ASSERT_EQ(ProfibusMain("profibus /r"), 0);
  ASSERT_EQ(ProfibusMain("profibus -u"), 0);
  // Unregistering took the whole configuration, the library's path with it.
  platform::reg_set_string(HKEY_LOCAL_MACHINE, kConfigKey, "VendorLibrary", PB_VENDOR_LIB);
  // The -u run has already unregistered the program, and doing it again still returns 0. The
  // option is accepted in upper case as well.
  ASSERT_EQ(ProfibusMain("profibus -UNREGSERVER"), 0);
  const auto boxes = notifier.boxes();
  // The short options show no box, and neither does the failed -Embedding run, so six runs leave
  // three boxes.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Orvanta Profibus-Dienst");
  EXPECT_EQ(boxes[0].text, "Orvanta Profibus-Dienst V2.07\nDatum: 12.12.2003 Build-ID 0038");
  EXPECT_EQ(boxes[1].caption, "_tWinMain");
  EXPECT_EQ(boxes[1].text, "Reg as local Server");
  EXPECT_EQ(boxes[2].caption, "_tWinMain");
  EXPECT_EQ(boxes[2].text, "UnregServer");
}

TEST_F(ServiceHost, EveryControlIsLoggedAndOnlyTheStopEndsTheService) {
  platform::reg_set_dword(HKEY_LOCAL_MACHINE, kConfigKey, "LogLevel", 1);
  StartServer();
  CServiceModule& module = TavoServiceModule();
  module.Init(ProfibusIdentity());
  module.SetRunHooks(ProfibusRunHooks());
  EXPECT_EQ(module.GetStatus().dwWaitHint, 2001u);
  // 5 is SERVICE_ACCEPT_STOP (1) plus SERVICE_ACCEPT_SHUTDOWN (4). Shutdown is accepted, yet the
  // handler just logs it and leaves the state as it was.
  EXPECT_EQ(module.GetStatus().dwControlsAccepted, 5u);
  // DWORD{200} and not a bare 200, because a braced list in a range-for needs one element type.
  // The handler does not know this control and logs it as Fehlerhafte Dienstanforderung.
  for (DWORD control : {SERVICE_CONTROL_SHUTDOWN, SERVICE_CONTROL_PAUSE, SERVICE_CONTROL_INTERROGATE, DWORD{200}}) {
    module.Handler(control);
    EXPECT_EQ(module.GetStatus().dwCurrentState, SERVICE_STOPPED) << control;
  }
  module.Handler(SERVICE_CONTROL_STOP);
  EXPECT_EQ(module.GetStatus().dwCurrentState, SERVICE_STOP_PENDING);
  StopServer(false);
  const std::string text = LogText();
  for (const char* line : {"STA | SERVICE_CONTROL_SHUTDOWN\r\n", "STA | SERVICE_CONTROL_PAUSE\r\n",
                           "STA | SERVICE_CONTROL_INTERROGATE\r\n", "STA |          Fehlerhafte Dienstanforderung\r\n",
                           "STA | SERVICE_CONTROL_STOP\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// The class is already held in this process, so the program cannot serve it.
TEST_F(ServiceHost, AClassThatCannotBeServedSoundsThreeTonesAndTheLocalServerEnds) {
  platform::RecordingNotifier notifier;
  platform::ScopedNotifier scoped(notifier);
  CServiceModule& module = TavoServiceModule();
  module.Init(ProfibusIdentity());
  module.SetRunHooks(ProfibusRunHooks());
  ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    // The inner block ends before CoUninitialize, so holder drops its class factory while COM is
    // still up.
    platform::ComPtr<IClassFactory> holder(new platform::ClassFactory<CComDpr>(&module));
    DWORD cookie = 0;
    ASSERT_EQ(platform::CoRegisterClassObject(CLSID_ComDpr, holder.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                              &cookie),
              S_OK);
    module.SetServiceMode(false);
    // Run has to come back by itself once it cannot register the class; the three tones are the
    // sign of the failure checked here.
    module.Run();
    EXPECT_EQ(notifier.beeps(), 3);
    // Gives the class free again, since the registration holds for the whole process and would get
    // in the way of later tests.
    platform::CoRevokeClassObject(cookie);
  }
  platform::CoUninitialize();
}

// The card service's start on a simulated card whose channels were saved by
// earlier clients.
class HostCard : public testing::SimCard {
 protected:
  void SetUp() override {
    testing::SimCard::SetUp();
    const std::string folder = platform::to_native_path("C:\\pblog");
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    log_ = folder + "/profibus.log";
    platform::reg_set_string(HKEY_LOCAL_MACHINE, kConfigKey, "LogfilePath", "C:\\pblog");
    platform::reg_set_dword(HKEY_LOCAL_MACHINE, kConfigKey, "LogLevel", 4);
    platform::reg_set_dword(HKEY_LOCAL_MACHINE, kConfigKey, "DprKartenAnzahl", 1);
  }
  // Undoes SetUp in reverse: the service lets go of the card before the base takes the simulated
  // card away. gtest runs this after a failed assertion too, so a failing test also stops its
  // service.
  void TearDown() override {
    StopServer(false);
    testing::SimCard::TearDown();
  }
  std::string LogText() const {
    std::string text;
    platform::read_whole_file(log_, &text);
    return text;
  }
  std::string log_;
};

TEST_F(HostCard, SavedChannelsAreSetUpAgainAtTheStartWithTheSavedDeviceNumber) {
  // Saved channels are set up again only with this flag off. Left unstored it reads as true, and
  // the next test shows that no channel is set up then.
  platform::reg_set_dword(HKEY_LOCAL_MACHINE, CardKey(kCard), "ResetBusWhenFree", 0);
  TYserviceTelParam tel{};
  tel.region = 255;
  tel.highestStn = 32;
  // Device number 7 is saved with the telegram set alone; the serial call below takes none. The
  // start must use 7 for both channels, and as 7 is not the default of 2, a fallback would show in
  // the log.
  ASSERT_TRUE(TelParamsToReg(kCard, tel, 7));
  TYserviceSerParam ser{};
  ser.logChannel = 0;
  ser.baudrate = 7;
  std::memcpy(ser.controller, "ASPC2", 5);
  ASSERT_TRUE(SerParamsToReg(kCard, 1, ser));
  pbcard::CardWriter complete;
  complete.byte(1, 1);
  complete.u16(8, 0);
  // Both channels get their station list before the start, since StartServer sets them up before
  // it returns.
  firmware->with_bus([&](pbcard::CardBus& bus) {
    bus.set_station_list(0, complete.data());
    bus.set_station_list(1, complete.data());
  });
  StartServer();
  const std::string text = LogText();
  EXPECT_NE(text.find("[0]startfkt: DprFindCard OK"), std::string::npos) << text;
  EXPECT_NE(text.find("[0]Auto-Init Tel: OK"), std::string::npos) << text;
  EXPECT_NE(text.find("[0]Auto-Init Ser: OK"), std::string::npos) << text;
  // Both with the saved device number.
  EXPECT_NE(text.find("[0]In : ProfibusInitTel: DeviceNr: 7."), std::string::npos);
  EXPECT_NE(text.find("[0]In : ProfibusInitSer: DeviceNr: 7."), std::string::npos);
  EXPECT_EQ(InitTel(kCard), 1);
  EXPECT_EQ(InitSer(kCard, 1), 1);
}

TEST_F(HostCard, WithoutResetBusWhenFreeNoSavedChannelIsSetUpAgain) {
  TYserviceTelParam tel{};
  tel.region = 255;
  ASSERT_TRUE(TelParamsToReg(kCard, tel, 7));
  StartServer();
  EXPECT_NE(LogText().find("[0]No Auto-Init"), std::string::npos);
  EXPECT_EQ(InitTel(kCard), 0);
  // Leaving the channels alone does not skip the card, which is started all the same.
  EXPECT_TRUE(DprCardStarted(kCard));
}

}  // namespace
}  // namespace profibus
