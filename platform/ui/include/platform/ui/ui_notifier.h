// Routes the system-wide notifier's message boxes to a dialog back end, so the
// boxes of code without a dialog (platform::message_box) show as the program's
// other boxes do: real ones in a window session, scripted and recorded headless.
// Beeps stay with the notifier that was installed before.
#pragma once
#include "platform/notifier.h"
#include "platform/ui/ui.h"

namespace platform::ui {

class UiNotifier : public Notifier {
 public:
  explicit UiNotifier(Ui& ui) : ui_(ui) {}
  int message_box(const std::string& caption, const std::string& text, UINT style) override {
    return ui_.message_box(nullptr, text, caption, style);
  }
  void beep(DWORD, DWORD) override {}

 private:
  Ui& ui_;
};

}  // namespace platform::ui
