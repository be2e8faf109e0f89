// The prompt templates and their pictures. The pictures are drawn here in a
// 16-colour palette: the printer with its cover open and one part marked
// in red (label path and ribbon, ribbon, print-head lever, nothing), its rear
// panel with the connectors marked, and the material rolls of the operating modes.
#include "dialogs/prompt_templates.h"

#include <cstdlib>

#include "dialogs/prompt_service.h"
#include "platform/ui/picture.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;
using platform::ui::DialogTemplate;
using platform::ui::Rgb;
using platform::ui::RgbImage;
using platform::ui::fill_rect;
namespace style = platform::ui::style;
namespace pc = prompt_control;

constexpr Rgb kWhite{255, 255, 255}, kSilver{192, 192, 192}, kGrey{128, 128, 128}, kBlack{0, 0, 0},
    kRed{255, 0, 0}, kYellow{255, 255, 0}, kNavy{0, 0, 128}, kOlive{128, 128, 0}, kMaroon{128, 0, 0};

// What a printer picture marks.
enum class Mark { None, LabelPathAndRibbon, Ribbon, Lever };

// The printer with its cover open, seen from the side: body, open cover, label
// roll, ribbon rolls, print-head lever, the label path out of the front.
RgbImage printer(Mark mark) {
  RgbImage p(200, 250, kWhite);
  fill_rect(p, 20, 120, 160, 110, kSilver);  // body
  fill_rect(p, 20, 226, 160, 4, kGrey);
  fill_rect(p, 20, 30, 12, 92, kGrey);       // the cover, opened upwards
  fill_rect(p, 32, 30, 130, 8, kGrey);
  fill_rect(p, 40, 140, 50, 50, kWhite);     // label roll
  fill_rect(p, 55, 155, 20, 20, kGrey);
  const Rgb ribbon = mark == Mark::Ribbon || mark == Mark::LabelPathAndRibbon ? kRed : kBlack;
  fill_rect(p, 110, 130, 24, 24, ribbon);    // ribbon supply and take-up
  fill_rect(p, 140, 130, 24, 24, ribbon);
  const Rgb path = mark == Mark::LabelPathAndRibbon ? kRed : kNavy;
  fill_rect(p, 90, 196, 100, 4, path);       // the label path to the front
  fill_rect(p, 180, 180, 4, 20, path);
  const Rgb lever = mark == Mark::Lever ? kRed : kOlive;
  fill_rect(p, 150, 100, 8, 40, lever);      // print-head lever
  fill_rect(p, 150, 96, 24, 8, lever);
  return p;
}

// The printer's rear panel with the power and interface connectors marked.
RgbImage rearPanel() {
  RgbImage p(200, 236, kWhite);
  fill_rect(p, 20, 20, 160, 196, kSilver);
  fill_rect(p, 40, 40, 40, 30, kRed);     // power
  fill_rect(p, 100, 40, 60, 20, kRed);    // serial
  fill_rect(p, 100, 80, 40, 30, kRed);    // network
  fill_rect(p, 40, 180, 120, 8, kGrey);
  return p;
}

// A roll of material 50 x 34: continuous (one band) or labels (cut in pieces);
// with a ribbon roll beside it the picture is 95 wide.
RgbImage roll(bool labels, bool ribbon) {
  RgbImage p(ribbon ? 95 : 50, 34, kWhite);
  fill_rect(p, 2, 2, 30, 30, kSilver);
  fill_rect(p, 12, 12, 10, 10, kGrey);
  fill_rect(p, 32, 26, 18, 6, kSilver);
  if (labels)
    for (int x = 34; x < 50; x += 6) fill_rect(p, x, 26, 1, 6, kMaroon);
  if (ribbon) {
    fill_rect(p, 60, 2, 30, 30, kBlack);
    fill_rect(p, 70, 12, 10, 10, kGrey);
  }
  return p;
}

// Icon 108: a red circle with a white cross. Icon 115: a yellow triangle with an
// exclamation mark. 32 x 32, the dialog's colour around them.
RgbImage icon(bool error) {
  RgbImage p(32, 32, kSilver);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      if (error) {
        int dx = 2 * x - 31, dy = 2 * y - 31;
        if (dx * dx + dy * dy <= 30 * 30) p.at(x, y) = kRed;
        if ((std::abs(x - y) <= 1 || std::abs(x + y - 31) <= 1) && x > 8 && x < 23) p.at(x, y) = kWhite;
      } else {
        int half = y / 2;  // the triangle widens downwards
        if (y >= 2 && y <= 30 && x >= 16 - half && x <= 15 + half) p.at(x, y) = kYellow;
      }
    }
  if (!error) {
    fill_rect(p, 15, 10, 2, 12, kBlack);
    fill_rect(p, 15, 25, 2, 2, kBlack);
  }
  p.mask = kSilver;
  return p;
}

ControlTemplate control(int id, ControlKind kind, const char* text, platform::ui::Rect r, UINT s = 0) {
  ControlTemplate c;
  c.id = id;
  c.kind = kind;
  c.text = text;
  c.rect = r;
  c.style = s;
  return c;
}

// One template: the caption, the buttons, the picture, line, icon and text.
DialogTemplate prompt(int id, const char* caption, bool retry, int iconNumber) {
  DialogTemplate t;
  t.id = id;
  t.caption = caption;
  t.rect = {0, 0, 316, 202};
  if (retry) t.controls.push_back(control(pc::kRetry, ControlKind::PushButton, "Wiederholen", {201, 181, 50, 14}, style::DefaultButton));
  t.controls.push_back(control(pc::kCancel, ControlKind::PushButton, "Abbrechen", {259, 181, 50, 14}, retry ? 0 : style::DefaultButton));
  const char* picture = id == dialog::kMode ? "113" : "121";
  t.controls.push_back(control(pc::kPicture, ControlKind::Picture, picture, {174, 7, 135, 155}));
  t.controls.push_back(control(pc::kLine, ControlKind::Static, "", {7, 171, 302, 1}, style::Etched));
  t.controls.push_back(control(pc::kIcon, ControlKind::Picture, std::to_string(iconNumber).c_str(), {7, 7, 21, 20}));
  if (id == dialog::kMode) {
    t.controls.push_back(control(pc::kMessage, ControlKind::Static, "Fehlerbeschreibung...", {39, 7, 127, 95}));
    t.controls.push_back(control(pc::kModeGroup, ControlKind::GroupBox, "Aktuelle Betriebsart:", {7, 109, 156, 53}));
    t.controls.push_back(control(pc::kModePicture, ControlKind::Picture, "126", {12, 121, 146, 21}));
    t.controls.push_back(control(pc::kModeLine, ControlKind::Static, "mit Tr\xE4gerband", {12, 146, 146, 10}, style::Centre));
  } else {
    t.controls.push_back(control(pc::kMessage, ControlKind::Static, "Fehlerbeschreibung...", {37, 12, 127, 159}));
  }
  return t;
}

platform::ui::TemplateSet makeTemplates() {
  platform::ui::TemplateSet set;
  set.add(prompt(dialog::kError, "Fehler beim Drucken", false, kErrorIcon));
  set.add(prompt(dialog::kErrorRetry, "Fehler beim Drucken", true, kErrorIcon));
  set.add(prompt(dialog::kWarningRetry, "Achtung!", true, kWarningIcon));
  set.add(prompt(dialog::kMode, "Achtung!", true, kWarningIcon));
  set.add_image(109, rearPanel());
  set.add_image(111, printer(Mark::LabelPathAndRibbon));
  set.add_image(112, printer(Mark::Ribbon));
  set.add_image(113, printer(Mark::Lever));
  set.add_image(121, printer(Mark::None));
  set.add_image(124, roll(false, false));
  set.add_image(125, roll(true, false));
  set.add_image(126, roll(false, true));
  set.add_image(127, roll(true, true));
  set.add_image(kErrorIcon, icon(true));
  set.add_image(kWarningIcon, icon(false));
  return set;
}

}  // namespace

const platform::ui::TemplateSet& promptTemplates() {
  static const platform::ui::TemplateSet set = makeTemplates();
  return set;
}
