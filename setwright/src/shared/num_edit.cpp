/*
 * Keeps a number in the text of an edit control: a step reads the text, adds or subtracts, clamps
 * and writes the result back. Attach has to come first, since it supplies the dialog, the id and
 * the decimal separator. Typing is filtered character by character, while the range is applied
 * only when the value is read or set. The up-down control uses its buddy's own step calls, so both
 * behave alike at the limits.
 */
#include "shared/num_edit.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/notifier.h"

namespace {
constexpr int VK_UP = 0x26;
constexpr int VK_DOWN = 0x28;
constexpr char kBackspace = '\b';
}  // namespace

void CNumEdit::Attach(platform::ui::Dialog& dialog, int id) {
  dialog_ = &dialog;
  id_ = id;
  const char* point = std::localeconv()->decimal_point;
  separator_ = point && *point ? *point : '.';
  dialog.on(platform::ui::EventKind::Char, id, [this](const platform::ui::Event& e) { return IsAcceptedChar(e.ch); });
  dialog.on(platform::ui::EventKind::KeyDown, id, [this](const platform::ui::Event& e) {
    if (e.key == VK_UP) StepUp(step_);
    if (e.key == VK_DOWN) StepDown(step_);
  });
}

double CNumEdit::Clamp(double x) const {
  // With a range of 1 to 32, 33 becomes 1 when wrapping and 32 otherwise.
  if (x > max_) return wrap_ ? min_ : max_;
  if (x < min_) return wrap_ ? max_ : min_;
  return x;
}

void CNumEdit::SetValue(double x) {
  x = Clamp(x);
  char format[16];
  // The doubled percent sign survives as one: two decimals give the format "%0.2f".
  std::snprintf(format, sizeof(format), "%%0.%df", decimals_);
  char text[512];
  std::snprintf(text, sizeof(text), format, x + 0.5 * std::pow(10.0, -(decimals_ + 1)));
  std::string shown(text);
  if (size_t dot = shown.find('.'); dot != std::string::npos) shown[dot] = separator_;
  if (dialog_) dialog_->set_text(id_, shown);
}

std::string CNumEdit::NormalizedText() const {
  std::string text = dialog_ ? dialog_->text(id_) : std::string();
  if (size_t sep = text.find(separator_); sep != std::string::npos) text[sep] = '.';
  return text;
}

double CNumEdit::GetValue() const { return Clamp(std::strtod(NormalizedText().c_str(), nullptr)); }

bool CNumEdit::IsAcceptedChar(char ch) const {
  const std::string text = NormalizedText();
  auto has = [&](const char* set) { return text.find_first_of(set) != std::string::npos; };
  if ((ch >= '0' && ch <= '9') || ch == kBackspace) return true;
  // NormalizedText has already turned the first separator into ".", so a second one is refused
  // whichever character the locale uses.
  if (ch == separator_) return !has(".,");
  if (ch == '-') return min_ < 0 && !has("-+");
  if (ch == '+') return max_ > 0 && !has("-+");
  return false;
}

void CNumSpin::Attach(platform::ui::Dialog& dialog, int id, CNumEdit& buddy) {
  // The handler holds references, so dialog and buddy must live as long as it can be called.
  dialog.on(platform::ui::EventKind::UpDown, id, [&dialog, id, &buddy](const platform::ui::Event& e) {
    buddy.SetWrap(dialog.control(id) && (dialog.control(id)->tmpl.style & platform::ui::style::Wrap));
    if (e.delta > 0)
      buddy.StepUp(buddy.Step());
    else
      buddy.StepDown(buddy.Step());
    return false;  // the step is done; the up-down's own position change is not needed
  });
}
