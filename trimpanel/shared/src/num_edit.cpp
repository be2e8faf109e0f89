// The numeric edit field's rules and their binding to the dialog layer's controls.
#include "trimpanel_shared/num_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/locale_numbers.h"
#include "platform/ui/control.h"
#include "platform/ui/dialog.h"

double CNumEditCore::Clamp(double x) const {
  // Must come first: NaN compares false with both bounds and would pass through unchanged. The 0
  // put in its place is still held to the range.
  if (std::isnan(x)) x = 0;
  // With the range 1 to 10, 11 becomes 1 when wrapping and 10 otherwise.
  if (x > m_dMax) return m_bWrap ? m_dMin : m_dMax;
  if (x < m_dMin) return m_bWrap ? m_dMax : m_dMin;
  return x;
}

std::string CNumEditCore::FormatValue(double x) const {
  x = Clamp(x);
  const int decimals = std::max(0, m_nDecimals);
  // Lifts exact ties, which printf may round to the even digit: with one decimal 0.25 becomes
  // 0.255 and prints as "0.3". For negative values the lift goes towards zero, so -0.25 gives
  // "-0.2".
  x += 0.5 * std::pow(10.0, -(decimals + 1));
  // The first call only measures. A value near DBL_MAX has over 300 digits, so no small fixed
  // buffer would do.
  const int n = std::snprintf(nullptr, 0, "%0.*f", decimals, x);
  std::vector<char> buf(static_cast<std::size_t>(std::max(n, 0)) + 1);
  std::snprintf(buf.data(), buf.size(), "%0.*f", decimals, x);
  std::string text(buf.data());
  if (auto dot = text.find('.'); dot != std::string::npos) text[dot] = m_cSeparator;
  return text;
}

std::string CNumEditCore::Normalize(const std::string& text) const {
  std::string out = text;
  if (auto pos = out.find(m_cSeparator); pos != std::string::npos) out[pos] = '.';
  return out;
}

double CNumEditCore::ParseValue(const std::string& text) const {
  // strtod stops at the first character that does not fit: with "," as separator "1,2,3" is read
  // as 1.2. An empty field gives 0, which a minimum of 1 turns into 1.
  return Clamp(std::strtod(Normalize(text).c_str(), nullptr));
}

bool CNumEditCore::IsAcceptedChar(char ch, const std::string& text) const {
  if ((ch >= '0' && ch <= '9') || ch == '\b') return true;
  const std::string normal = Normalize(text);
  const bool hasSign = normal.find_first_of("-+") != std::string::npos;
  // Either decimal mark already in the field blocks another, whichever of the two the user's
  // locale has.
  if (ch == m_cSeparator) return normal.find_first_of(".,") == std::string::npos;
  // A sign is let through only if the range has values on its side of zero and the field holds no
  // sign yet.
  if (ch == '-') return m_dMin < 0 && !hasSign;
  if (ch == '+') return m_dMax > 0 && !hasSign;
  return false;
}

CNumEdit::CNumEdit() : CNumEditCore(platform::user_decimal_separator()) {}

void CNumEdit::Attach(platform::ui::Dialog& dialog, int id) {
  m_pDialog = &dialog;
  m_nId = id;
  using platform::ui::EventKind;
  // Both handlers keep a pointer to this object, so it must neither move nor be destroyed while
  // the dialog can still send events. The character handler's answer decides whether the key
  // reaches the field.
  dialog.on(EventKind::Char, id, [this](const platform::ui::Event& e) { return OnChar(e.ch); });
  dialog.on(EventKind::KeyDown, id, [this](const platform::ui::Event& e) { OnKeyDown(e.key); });
}

void CNumEdit::SetValue(double x) {
  if (m_pDialog) m_pDialog->set_text(m_nId, FormatValue(x));
}

void CNumEdit::StepTo(double x) {
  if (!m_pDialog) return;
  const std::string before = m_pDialog->text(m_nId);
  SetValue(x);
  // A step that leaves the text as it was, such as one at the maximum without wrap, is not
  // reported, so the page does not see a change that never happened.
  if (m_pDialog->text(m_nId) == before) return;
  platform::ui::Event e;
  e.kind = platform::ui::EventKind::TextChange;
  e.id = m_nId;
  m_pDialog->dispatch(e);
}

// An unattached field reads as empty text, which means 0 held to the range.
double CNumEdit::GetValue() const { return ParseValue(m_pDialog ? m_pDialog->text(m_nId) : std::string()); }

std::string CNumEdit::GetNormalizedText() const { return Normalize(m_pDialog ? m_pDialog->text(m_nId) : std::string()); }

bool CNumEdit::OnChar(char ch) { return IsAcceptedChar(ch, m_pDialog ? m_pDialog->text(m_nId) : std::string()); }

void CNumEdit::OnKeyDown(int vkey) {
  if (vkey == VK_UP_ARROW) StepUp(Step());
  if (vkey == VK_DOWN_ARROW) StepDown(Step());
}

void CNumSpin::Attach(platform::ui::Dialog& dialog, int id, CNumEdit& buddy) {
  m_pDialog = &dialog;
  m_nId = id;
  m_pBuddy = &buddy;
  dialog.set_range(id, 100, 0);
  dialog.on(platform::ui::EventKind::UpDown, id, [this, &dialog, id](const platform::ui::Event& e) {
    // The layer reports the arrow; the position moves against it on a range that
    // runs downwards.
    auto [lo, hi] = dialog.range(id);
    // On the range 100 down to 0 the first bound is the larger, so the sign is turned: the up
    // arrow's 1 becomes -1, which OnDeltaPos takes as a step up.
    return OnDeltaPos(lo <= hi ? e.delta : -e.delta);
  });
}

bool CNumSpin::OnDeltaPos(int position_change) {
  if (!m_pBuddy) return true;
  if (m_pDialog) {
    const auto* state = m_pDialog->control(m_nId);
    // Set again on every step, so the up-down's style overrides whatever wrap the page gave the
    // buddy; a missing control means no wrap.
    m_pBuddy->SetWrap(state && (state->tmpl.style & platform::ui::style::Wrap));
  }
  if (position_change <= 0) {
    m_pBuddy->StepUp(m_pBuddy->Step());
  } else {
    m_pBuddy->StepDown(m_pBuddy->Step());
  }
  return true;
}
