// The launcher's two forms on the dialog layer: the splash form shown while the
// launcher starts, and the menu, both covering the whole screen. Places and sizes
// are the forms' twips divided by 15: pixels at 96 dpi, and the templates are in
// pixels.
#pragma once
#include <memory>
#include <string>

#include "model/launcher_model.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"

namespace lauvik {

// Template ids.
inline constexpr int kSplashForm = 200;  // Form2
inline constexpr int kMenuForm = 100;    // Form1

// Splash controls and timers.
inline constexpr int kLabel1 = 1001;
inline constexpr int kLabel2 = 1002;
inline constexpr int kSpinTimer = 1;   // Timer1, 100 ms
inline constexpr int kShowTimer = 2;   // Timer2, 1000 ms

// Menu controls and timers.
inline constexpr int kBackground = 1100;   // picBackGround
inline constexpr int kCloseImage = 1103;   // Image3
inline constexpr int kLabel3 = 1104;
inline constexpr int kLine1 = 1105;
inline constexpr int kLine2 = 1106;
inline constexpr int kSoftwareLabel0 = 1110;  // lblSoftware(0) .. (8) = 1110 .. 1118
inline constexpr int kInfoPanel = 1120;    // picInfo
inline constexpr int kCaption = 1121;      // lblCaption
inline constexpr int kGermanImage = 1122;  // Image1
inline constexpr int kEnglishImage = 1123; // Image2
inline constexpr int kInfoText = 1124;     // Text1
inline constexpr int kPreviewFrame = 1125; // Picture2
inline constexpr int kPreview = 1126;      // imgPreview
inline constexpr int kSetupImage = 1127;   // imgSetup
inline constexpr int kSetupLabel = 1128;   // lblSetup
inline constexpr int kScanTimer = 1;       // Timer1, 500 ms, once
inline constexpr int kMoveTimer = 2;       // tmrMove, 100 ms

inline constexpr int kEscape = 27;
// The result of a form closed by Esc or the close image: the program ends.
inline constexpr int kEndProgram = 2;

const platform::ui::TemplateSet& LauvikTemplates();

class SplashForm : public platform::ui::Dialog {
 public:
  explicit SplashForm(platform::ui::Ui& ui);
  bool on_init_dialog() override;
  int spinner_step() const { return step_; }

 protected:
  bool load_layout() override;

 private:
  int step_ = 0;
};

class MenuForm : public platform::ui::Dialog {
 public:
  MenuForm(platform::ui::Ui& ui, LauncherModel& model);
  bool on_init_dialog() override;
  // Where the background's top left lies on the form (pixels).
  int origin_x() const { return origin_x_; }
  int origin_y() const { return origin_y_; }

 protected:
  bool load_layout() override;

 private:
  void ShowLabels();
  void MoveLabels();
  void ShowInfo();

  LauncherModel& model_;
  int origin_x_ = 0;
  int origin_y_ = 0;
};

// The launcher: splash, then menu. Answers the exit code.
int RunLauncher(platform::ui::Ui& ui, LauncherModel& model);

}  // namespace lauvik
