// The port tool's dialogs on the headless back end, in a fresh root with the
// configuration folder and a language file whose text n reads "T<n>", so a test
// can tell which text a control or box shows. The OS version is Windows XP (5.1)
// unless a test sets another.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dialogs/resources.h"
#include "platform/sysinfo.h"
#include "platform/ui/headless_ui.h"
#include "trimpanel_shared/language_texts.h"
#include "tests/port_files_fixture.h"

class SetwrightTest : public PortFilesTest {
 protected:
  void SetUp() override {
    PortFilesTest::SetUp();
    std::string lines;
    for (int n = 100; n < 240; ++n) lines += "2;" + std::to_string(n) + "=T" + std::to_string(n) + "\r\n";
    const std::string folder = "C:\\Program Files\\Orvanta\\Lumo\\languages";
    platform::create_directories(folder);
    for (const char* file : {"DEU_276", "ESP_724", "FRA_250", "ITA_380", "GBR_826"})
      ASSERT_TRUE(platform::write_file_atomic(folder + "\\language_" + file + ".txt", lines));
    ResetLanguageTexts();  // the table and path of an earlier test go
    SetOs(5, 1);
    ui_.set_failure_hook([](const std::string& what) { ADD_FAILURE() << what; });
  }
  void TearDown() override { platform::set_os_version(std::nullopt); }

  static void SetOs(unsigned major, unsigned minor) {
    platform::OsVersion v;
    v.major = major;
    v.minor = minor;
    platform::set_os_version(v);
  }

  platform::ui::TemplateSet templates_ = setwright::Templates();
  platform::ui::HeadlessUi ui_{templates_};
};
