// The property sheet on the headless back end against the spooler stand-in: a
// Lumo 80 (203 dpi), a Lumo 58 (203 dpi), a labelling machine (300 dpi) and a
// printer of another maker, with language texts for the boxes the sheet shows.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "applet_fixture.h"
#include "app/trimpanel_app.h"
#include "config/printer_cfg_path.h"
#include "platform/files.h"
#include "platform/ui/headless_ui.h"
#include "sheet/lumo_property_sheet.h"
#include "sheet/start_process.h"
#include "trimpanel_shared/language_texts.h"

namespace applet_test {

// One call to the process starter as the sheet made it; the fixture records it and runs nothing.
struct StartedProcess {
  std::string program;
  std::vector<std::string> args;
  bool elevate;
  bool wait;
};

// Brings up the sheet on a prepared system and gives the tests short ways to pick printers and
// read their definition files. A test may replace the sheet, as long as ui and app stay alive
// under it.
class SheetFixture : public AppletSpooler {
 protected:
  // The order matters: texts, drivers, printers and the process starter have to be in place before
  // the sheet is created, because creating it fills the tree and selects the first printer.
  void SetUp() override {
    AppletSpooler::SetUp();
    setenv("LC_ALL", "C", 1);
    ResetLanguageTexts();
    platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "InstallDir", "C:\\Lumo");
    platform::create_directories("C:\\Lumo\\languages");
    // A line reads group;number=text. The %s in 134 takes the printer's name, as in "Save the
    // changes of Lumo 80?".
    platform::write_file_atomic("C:\\Lumo\\languages\\language_GBR_826.txt",
                                "2;102=Printers\r\n2;108=All printers\r\n2;134=Save the changes of %s?\r\n"
                                "2;144=Error\r\n2;145=The settings cannot be saved.\r\n2;149=Printer changed\r\n"
                                "2;185=Changed.\\nTurn the printer off and on.\r\n2;211=Delete the printer?\r\n"
                                "2;215=Not a label form.\r\n");
    addDriver("Lumo-80", 203, 1040);
    addDriver("Lumo-58", 203, 580);
    addDriver("Mirex-x", 300, 1040);
    addDriver("Other", 300, 2100);
    addPrinter("Lumo 80", "Lumo-80", 203);
    addPrinter("Lumo 58", "Lumo-58", 203);
    addPrinter("Mirex", "Mirex-x", 300);
    addPrinter("Foreign", "Other", 300);
    // Returning true tells the sheet that the program was started. The lambda holds this fixture's
    // address, so TearDown has to remove it.
    SetProcessStarter([this](const std::string& program, const std::vector<std::string>& args, bool elevate,
                             bool wait) {
      started.push_back({program, args, elevate, wait});
      return true;
    });
    ui = std::make_unique<platform::ui::HeadlessUi>(app.Templates());
    // A failure reported by the back end fails the running test instead of passing unnoticed.
    ui->set_failure_hook([](const std::string& what) { ADD_FAILURE() << what; });
    sheet = std::make_unique<ClumoPropertySheet>(*ui, app);
    ASSERT_TRUE(sheet->create());
  }
  void TearDown() override {
    // The sheet refers to the user interface and goes first.
    sheet.reset();
    ui.reset();
    SetProcessStarter(nullptr);
    ResetLanguageTexts();
    AppletSpooler::TearDown();
  }

  // Gives 0 when the tree has no item of that name, which tests use to see that a printer is gone.
  long item(const std::string& name) const { return sheet->find_item(kTreeControl, name); }
  // Selects a tree item as a user clicks it.
  void select(const std::string& name) { ASSERT_TRUE(sheet->input_tree_select(kTreeControl, item(name))) << name; }
  static std::string cfgPath(const std::string& printer) {
    char path[512];
    GetPrinterCfgFile(printer.c_str(), nullptr, path, sizeof path, false);
    return path;
  }
  static std::string cfgBytes(const std::string& printer) {
    std::string content;
    platform::read_whole_file(cfgPath(printer), &content);
    return content;
  }
  // The value of `key` in the printer's file ("<missing>" without one).
  static std::string cfgValue(const std::string& printer, const std::string& key) {
    const std::string content = cfgBytes(printer);
    std::string value = "<missing>";
    size_t at = 0;
    // The line break before and the "=" after make the whole key match, not a part of a longer
    // one; a key on the file's first line is not found. If a key occurs twice, the last value is
    // returned.
    while ((at = content.find("\r\n" + key + "=", at)) != std::string::npos) {
      // Skips the line break (2), the key and the "=" (1): 20 characters for GWA9_DRUCKTECHNIK.
      // The search goes on from the value, so the break ending this line can begin the next match.
      at += key.size() + 3;
      value = content.substr(at, content.find("\r\n", at) - at);
    }
    return value;
  }
  // The template numbers of the pages shown.
  std::vector<int> pages() const {
    std::vector<int> t;
    for (int i = 0; i < sheet->page_count(); ++i) t.push_back(sheet->page(i).template_id());
    return t;
  }

  // Declared in order of dependence: members are destroyed in reverse, so app outlives ui, and ui
  // outlives the sheet.
  CTrimpanelApp app;
  std::unique_ptr<platform::ui::HeadlessUi> ui;
  std::unique_ptr<ClumoPropertySheet> sheet;
  std::vector<StartedProcess> started;
};

}  // namespace applet_test
