// A sample dialog and sheet with every control kind, for the dialog layer's own
// tests on both back ends. The handlers write what they saw into `log` and
// change other controls, so a test reads the effect of each event as state.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/property_sheet.h"

namespace sample {

using namespace platform::ui;

enum : int {
  kDialog = 100,
  kGeneralPage = 101,
  kAdvancedPage = 102,
  kStatus = 1000,
  kName = 1001,
  kGroup = 1002,
  kSerial = 1003,
  kNetwork = 1004,
  kVerbose = 1005,
  kCount = 1006,
  kCountSpin = 1007,
  kLevel = 1008,
  kSpeed = 1009,
  kPorts = 1010,
  kForms = 1011,
  kTree = 1012,
  kLogo = 1013,
  kMore = 1014,
  kPageName = 1101,
  kPageFlag = 1102,
  kPageLevel = 1201,
  kTimer = 7,
  kStatusMessage = 0x8001,
  kMenuCopy = 40001,
  kMenuPaste = 40002,
};
inline constexpr int VK_DELETE = 0x2E;

TemplateSet templates();

class SampleDialog : public Dialog {
 public:
  explicit SampleDialog(Ui& ui);
  bool on_init_dialog() override;
  std::vector<std::string> log;
  long root = 0, locked = 0, leaf = 0;
  int ticks = 0;
};

class GeneralPage : public PropertyPage {
 public:
  explicit GeneralPage(Ui& ui);
  bool on_apply() override;
  std::string applied;
};

class AdvancedPage : public PropertyPage {
 public:
  explicit AdvancedPage(Ui& ui) : PropertyPage(ui, kAdvancedPage) {}
  bool on_set_active() override {
    ++activations;
    return true;
  }
  int activations = 0;
};

}  // namespace sample
