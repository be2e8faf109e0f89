// Shared helpers of the set-up program's dialog tests: a machine root with the
// program's folder and settings file, the main dialog on the headless back end
// with its commands to the controller recorded, and records posted as the
// controller thread posts them.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/resources.h"
#include "dialogs/serimate_dlg.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/test_root.h"
#include "platform/text.h"
#include "platform/ui/headless_ui.h"
#include "serimate_test_support.h"
#include "testkit/wait.h"

namespace smtest {

inline const std::string kFolder = "C:\\Program Files\\Orvanta\\Serimate\\";
inline const std::string kModule = kFolder + "Serimate.exe";
inline const std::string kIni = kFolder + "Serimate.ini";

// The main dialog with every command it hands to the controller recorded, and
// passed on only when `forward` is set.
class RecordingDlg : public nsSerimate::CSerimateDlg {
 public:
  using CSerimateDlg::CSerimateDlg;
  std::vector<Command> sent;
  bool forward = false;

 protected:
  std::int32_t SendControlEvent(const std::u16string& command, const std::u16string* parameter) override {
    sent.emplace_back(Narrow(command), parameter ? platform::utf16_to_cp1252(*parameter) : std::string("<none>"));
    return forward ? CSerimateDlg::SendControlEvent(command, parameter) : 0;
  }
};

// The server's configuration with devices of the given names (all accepted).
inline std::unique_ptr<FakeConfigSource> ServerWithDevices(const std::vector<std::string>& names) {
  auto config = std::make_unique<FakeConfigSource>();
  for (const auto& name : names) {
    config->config += "SECT|" + name + "|";
    config->para[name] = "PARA02|name|" + name + "|PARA02|devcategory|7|PARA02|deviceState|0|";
  }
  return config;
}

class DialogFixture : public ::testing::Test {
 protected:
  DialogFixture() : ui(nsSerimate::res::Templates()) {
    platform::create_directories(kFolder);
    ui.set_failure_hook([](const std::string& what) { ADD_FAILURE() << what; });
    proxy = std::make_shared<FakeProxyDevice::State>();
  }
  void Setting(const char* section, const char* key, const std::string& value) {
    ASSERT_TRUE(platform::profile_write_string(kIni, section, key, value));
  }
  std::string Setting(const char* section, const char* key) {
    return platform::profile_get_string(kIni, section, key, "<missing>");
  }
  // Makes and initialises the dialog (the settings file as it is now).
  RecordingDlg& Open(std::vector<std::string> devices = {"Dev B", "Dev A"},
                     nsSerimate::IWorkerClock* clock = nullptr) {
    auto factory = [this, devices](int mode) {
      return mode == nsSerimate::kModeServer
                 ? std::make_unique<nsSerimate::CTavoDevice>(mode, std::make_unique<FakeProxyDevice>(proxy),
                                                             ServerWithDevices(devices))
                 : std::make_unique<nsSerimate::CTavoDevice>(mode);
    };
    dlg.reset();  // one main dialog at a time, as in the program
    dlg = std::make_unique<RecordingDlg>(ui, factory, kModule, clock);
    EXPECT_TRUE(dlg->create());
    return *dlg;
  }
  // Posts a record as the controller thread does and lets the dialog apply it.
  void Post(const std::string& command, const char* parameter = nullptr) {
    auto record = std::make_unique<nsSerimate::GuiEventData>();
    record->count = parameter ? 2 : 1;
    const std::u16string c = platform::cp1252_to_utf16(command);
    record->pParam1.reset(new char16_t[c.size() + 1]());
    std::copy(c.begin(), c.end(), record->pParam1.get());
    if (parameter) {
      const std::u16string p = platform::cp1252_to_utf16(parameter);
      record->pParam2.reset(new char16_t[p.size() + 1]());
      std::copy(p.begin(), p.end(), record->pParam2.get());
    }
    ASSERT_TRUE(dlg->PostGuiEvent(nsSerimate::SM_WM_GUI_EVENT, record));
    ui.pump(*dlg);
  }
  // Applies posted records until `count` records of `command` have been applied.
  bool WaitApplied(const std::string& command, int count, int ms = 20000) {
    return testkit::WaitUntil([&] {
      ui.pump(*dlg);
      return dlg->Applied(command) >= count;
    }, ms);
  }
  // The enabled state of each id.
  std::vector<bool> Enabled(std::initializer_list<int> ids) {
    std::vector<bool> out;
    for (int id : ids) out.push_back(dlg->enabled(id));
    return out;
  }

  platform::TestRoot root;
  platform::ui::HeadlessUi ui;
  std::shared_ptr<FakeProxyDevice::State> proxy;
  std::unique_ptr<RecordingDlg> dlg;
};

}  // namespace smtest
