// The launcher's forms.
#include "forms/lauvik_forms.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "forms/lauvik_pictures.h"
#include "platform/ui/event.h"
#include "platform/ui/jpeg.h"

namespace lauvik {

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;
using platform::ui::Rect;
namespace style = platform::ui::style;

// Twips to the forms' units.
constexpr int U(int twips) { return twips / 15; }

ControlTemplate Control(int id, ControlKind kind, const std::string& text, int x, int y, int cx, int cy,
                        UINT st = 0, bool visible = true) {
  ControlTemplate c;
  c.id = id;
  c.kind = kind;
  c.text = text;
  c.rect = Rect{U(x), U(y), U(cx), U(cy)};
  c.style = st;
  c.visible = visible;
  return c;
}

// A label's looks: text and back colour (none: what lies behind), font family
// and height.
ControlTemplate Looks(ControlTemplate c, std::optional<Rgb> text, std::optional<Rgb> back, double points = 0,
                      const char* face = "") {
  c.text_colour = text;
  c.back_colour = back;
  c.font_points = points;
  c.font_face = face;
  return c;
}

ControlTemplate Font(ControlTemplate c, double points, const char* face) {
  c.font_points = points;
  c.font_face = face;
  return c;
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kLightGrey{224, 224, 224};

constexpr int kMenuWidth = 800 * 15, kMenuHeight = 600 * 15;
constexpr int kLabelTops[kMaxProducts] = {1680, 2400, 3120, 3840, 4560, 5280, 6000, 6720, 7440};

platform::ui::TemplateSet MakeTemplates() {
  platform::ui::TemplateSet set;
  platform::ui::DialogTemplate splash;
  splash.id = kSplashForm;
  splash.caption = "Form2";
  splash.rect = Rect{0, 0, U(9960), U(6840)};
  splash.pixel_units = true;
  splash.borderless = true;
  splash.background = kBlack;
  splash.key_preview = true;
  splash.controls = {Looks(Control(kLabel1, ControlKind::Static, "Scanning...", 600, 120, 1695, 255), kWhite, std::nullopt),
                     Looks(Control(kLabel2, ControlKind::Static, "-", 240, 120, 255, 255), kWhite, std::nullopt, 9, "Fixedsys")};
  set.add(splash);

  platform::ui::DialogTemplate menu;
  menu.id = kMenuForm;
  menu.caption = "NETMOLES Lauvik";
  // The places here are the background's own: the form covers the screen once
  // loaded and the background, 800 x 600 pixels, is centred on it (MenuForm).
  menu.rect = Rect{0, 0, U(kMenuWidth), U(kMenuHeight)};
  menu.pixel_units = true;
  menu.borderless = true;
  menu.background = kBlack;
  menu.key_preview = true;
  // The heading's light grey text and the line under it lie on the navy
  // background; the labels' back colours stand for what lies behind them.
  menu.controls = {
      Control(kBackground, ControlKind::Picture, "0", 0, 0, kMenuWidth, kMenuHeight),
      Control(kCloseImage, ControlKind::Picture, "1", kMenuWidth - 315, 0, 315, 315),
      Looks(Control(kLabel3, ControlKind::Static, " Software:", 360, 480, 5055, 615, style::Border), kLightGrey,
            kNavy, 24, "Arial"),
      Looks(Control(kLine1, ControlKind::Static, "", 360, 1320, 5040, 30), std::nullopt, Rgb{64, 64, 64}),
      Looks(Control(kLine2, ControlKind::Static, "", 360, 1320, 5040, 15), std::nullopt, kWhite),
  };
  for (int i = 0; i < kMaxProducts; ++i)
    menu.controls.push_back(Looks(Control(kSoftwareLabel0 + i, ControlKind::Static, "...", -kLabelWidth, kLabelTops[i],
                                          kLabelWidth, 615, style::Border | style::Centre | style::HandPointer, false),
                                  kBlack, kWhite, 21.75, "Arial"));
  const int px = 5520, py = 480;
  menu.controls.push_back(Control(kInfoPanel, ControlKind::Picture, "0", px, py, 6255, 8055, 0, false));
  menu.controls.push_back(
      Looks(Control(kCaption, ControlKind::Static, "TestProgramm", px + 120, py + 240, 3975, 495, 0, false), kBlack,
            kPanelGrey, 18, "Arial"));
  menu.controls.push_back(Control(kGermanImage, ControlKind::Picture, "2", px + 4440, py + 120, 480, 480, 0, false));
  menu.controls.push_back(Control(kEnglishImage, ControlKind::Picture, "3", px + 5040, py + 120, 480, 480, 0, false));
  menu.controls.push_back(Font(Control(kInfoText, ControlKind::Edit, "", px + 120, py + 840, 6015, 5535,
                                       style::ReadOnly | style::MultiLine, false),
                               9, "Courier New"));
  menu.controls.push_back(Control(kPreviewFrame, ControlKind::Picture, "0", px + 4200, py + 6480, 1935, 1335, 0, false));
  menu.controls.push_back(Control(kPreview, ControlKind::Picture, "4", px + 4230, py + 6510, 1875, 1275, 0, false));
  menu.controls.push_back(Control(kSetupImage, ControlKind::Picture, "5", px + 360, py + 6720, 540, 510, 0, false));
  menu.controls.push_back(Looks(Control(kSetupLabel, ControlKind::Static, "Install", px + 960, py + 6960, 855, 255,
                                        style::Underline | style::HandPointer, false),
                                kNavy, kPanelGrey, 9.75, "MS Sans Serif"));
  set.add(menu);
  return set;
}

constexpr const char* kSpinner[] = {"-", "\\", "|", "/"};
constexpr int kInfoControls[] = {kInfoPanel, kCaption,      kGermanImage, kEnglishImage, kInfoText,
                                 kPreviewFrame, kPreview, kSetupImage, kSetupLabel};

using platform::ui::PaintRequest;
using platform::ui::Painter;
using Drawing = RgbImage (*)(int width, int height);

RgbImage NavyImage(int width, int height) { return RgbImage(std::max(width, 0), std::max(height, 0), kNavy); }
// The preview without a picture: nothing drawn over the frame's grey.
RgbImage ClearedImage(int width, int height) { return RgbImage(std::max(width, 0), std::max(height, 0), kPanelGrey); }

Painter Drawn(Drawing draw) {
  return [draw](const PaintRequest& r) { return draw(r.width, r.height); };
}

// A picture from a file stretched to its control, or the drawing when there is none.
Painter StretchedOr(std::optional<RgbImage> picture, Drawing otherwise) {
  if (!picture) return Drawn(otherwise);
  return [picture = std::move(*picture)](const PaintRequest& r) {
    return platform::ui::stretched(picture, r.width, r.height);
  };
}

// The picture in a file counted as present; nothing when it is absent or cannot be read.
std::optional<RgbImage> LoadPicture(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return platform::ui::load_jpeg(path);
}

}  // namespace

const platform::ui::TemplateSet& LauvikTemplates() {
  static const platform::ui::TemplateSet set = MakeTemplates();
  return set;
}

SplashForm::SplashForm(platform::ui::Ui& ui) : Dialog(ui, kSplashForm) {
  on(platform::ui::EventKind::Timer, kSpinTimer, [this] {
    step_ = (step_ + 1) % 4;
    set_text(kLabel2, kSpinner[step_]);
  });
  on(platform::ui::EventKind::Timer, kShowTimer, [this] {
    kill_timer(kShowTimer);
    kill_timer(kSpinTimer);
    end_dialog(platform::ui::IDOK_BUTTON);
  });
  // The form sees every key first (key preview); its labels hand keys to it too.
  for (int id : {0, kLabel1, kLabel2})
    on(platform::ui::EventKind::KeyDown, id, [this](const platform::ui::Event& e) {
      if (e.key != kEscape) return true;
      kill_timer(kSpinTimer);
      kill_timer(kShowTimer);
      end_dialog(kEndProgram);
      return true;
    });
}

// The forms cover the whole screen.
bool SplashForm::load_layout() {
  if (!Dialog::load_layout()) return false;
  platform::ui::DialogTemplate t = layout();
  const auto [width, height] = ui().screen_size();
  t.rect = Rect{0, 0, width, height};
  set_layout(std::move(t));
  return true;
}

bool SplashForm::on_init_dialog() {
  set_timer(kSpinTimer, 100);
  set_timer(kShowTimer, 1000);
  return true;
}

MenuForm::MenuForm(platform::ui::Ui& ui, LauncherModel& model) : Dialog(ui, kMenuForm), model_(model) {
  using platform::ui::EventKind;
  on(EventKind::Timer, kScanTimer, [this] {
    kill_timer(kScanTimer);
    model_.GetDir();
    ShowLabels();
    set_timer(kMoveTimer, 100);
  });
  on(EventKind::Timer, kMoveTimer, [this] {
    if (!model_.SlideTick()) kill_timer(kMoveTimer);
    MoveLabels();
  });
  for (int i = 0; i < kMaxProducts; ++i)
    on(EventKind::Click, kSoftwareLabel0 + i, [this, i] {
      if (model_.Choose(i)) ShowInfo();
    });
  on(EventKind::Click, kGermanImage, [this] {
    model_.SetLanguage(Language::German);
    ShowInfo();
  });
  on(EventKind::Click, kEnglishImage, [this] {
    model_.SetLanguage(Language::English);
    ShowInfo();
  });
  on(EventKind::Click, kSetupImage, [this] { model_.Install(); });
  on(EventKind::Click, kSetupLabel, [this] { model_.Install(); });
  on(EventKind::Click, kBackground, [this] {
    for (int id : kInfoControls) show(id, false);
  });
  on(EventKind::Click, kCloseImage, [this] { end_dialog(kEndProgram); });
  // The form sees every key first (key preview): each control hands Esc to it too.
  auto escape = [this](const platform::ui::Event& e) {
    if (e.key == kEscape) end_dialog(kEndProgram);
    return true;
  };
  on(EventKind::KeyDown, 0, escape);
  for (const auto& c : LauvikTemplates().find(kMenuForm)->controls) on(EventKind::KeyDown, c.id, escape);
}

// The form covers the whole screen; the background, 800 x 600 pixels, lies in its
// middle with everything on it (the template's places are the background's).
bool MenuForm::load_layout() {
  if (!Dialog::load_layout()) return false;
  platform::ui::DialogTemplate t = layout();
  const auto [width, height] = ui().screen_size();
  t.rect = Rect{0, 0, width, height};
  origin_x_ = (width - U(kMenuWidth)) / 2;
  origin_y_ = (height - U(kMenuHeight)) / 2;
  for (auto& c : t.controls) {
    c.rect.x += origin_x_;
    c.rect.y += origin_y_;
  }
  set_layout(std::move(t));
  return true;
}

bool MenuForm::on_init_dialog() {
  set_painter(kCloseImage, Drawn(CloseImage));
  set_painter(kGermanImage, Drawn(GermanImage));
  set_painter(kEnglishImage, Drawn(EnglishImage));
  set_painter(kSetupImage, Drawn(SetupImage));
  set_painter(kInfoPanel, Drawn(ClearedImage));
  set_painter(kPreviewFrame, Drawn(FrameImage));
  set_painter(kPreview, Drawn(PreviewPlaceholder));
  // A missing or unreadable background picture leaves the navy background.
  set_painter(kBackground, StretchedOr(LoadPicture(model_.background()), NavyImage));
  set_timer(kScanTimer, 500);
  return true;
}

void MenuForm::ShowLabels() {
  model_.StartSlide();
  for (int k = 1; k <= model_.product_count(); ++k) {
    const int id = kSoftwareLabel0 + k - 1;
    set_text(id, model_.product(k).name);
    show(id, true);
  }
  MoveLabels();
}

// The names lie on the background: the part of a name still left of its edge
// is not shown.
void MenuForm::MoveLabels() {
  const int left = U(model_.label_left());
  const int shown_from = std::max(left, 0);
  for (int k = 1; k <= model_.product_count(); ++k) {
    const int id = kSoftwareLabel0 + k - 1;
    platform::ui::Rect r = rect(id);
    r.x = origin_x_ + shown_from;
    r.cx = std::max(U(kLabelWidth) - (shown_from - left), 0);
    move(id, r);
  }
}

void MenuForm::ShowInfo() {
  for (int id : kInfoControls) show(id, true);
  set_text(kCaption, model_.caption());
  set_text(kInfoText, model_.info_text());
  // Cleared first: a missing or unreadable preview leaves the frame's grey.
  set_painter(kPreview, StretchedOr(LoadPicture(model_.preview()), ClearedImage));
}

int RunLauncher(platform::ui::Ui& ui, LauncherModel& model) {
  {
    SplashForm splash(ui);
    if (splash.do_modal() != platform::ui::IDOK_BUTTON) return 0;
  }
  MenuForm menu(ui, model);
  menu.do_modal();
  return 0;
}

}  // namespace lauvik
