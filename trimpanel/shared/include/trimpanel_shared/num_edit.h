// Numeric edit and spin controls: an edit field that takes only the characters of a
// number within its range, shows the user's decimal separator, steps with the arrow
// keys and gives its value as a double; and an up-down control whose arrows step
// such a field.
//
// CNumEditCore holds the rules (range, wrap, rounding, the keystroke filter) on a
// text; CNumEdit applies them to an edit control of a dialog; CNumSpin connects an
// up-down control to a CNumEdit. Configuration is set by the owning page while it
// initialises its dialog; the value itself lives only in the control's text.
#pragma once
#include <cfloat>
#include <string>

namespace platform::ui {
class Dialog;
}

inline constexpr int VK_UP_ARROW = 0x26;
inline constexpr int VK_DOWN_ARROW = 0x28;

class CNumEditCore {
 public:
  explicit CNumEditCore(char separator) : m_cSeparator(separator) {}
  virtual ~CNumEditCore() = default;

  void SetDecimals(int decimals) { m_nDecimals = decimals; }
  void SetRange(double minimum, double maximum) {
    m_dMin = minimum;
    m_dMax = maximum;
  }
  void SetStep(double step) { m_dStep = step; }
  void SetWrap(bool wrap) { m_bWrap = wrap; }

  int Decimals() const { return m_nDecimals; }
  double Minimum() const { return m_dMin; }
  double Maximum() const { return m_dMax; }
  double Step() const { return m_dStep; }
  bool Wrap() const { return m_bWrap; }
  char Separator() const { return m_cSeparator; }

  // Above the maximum: the minimum with wrap, else the maximum; below the minimum:
  // the maximum with wrap, else the minimum. Not a number counts as 0.
  double Clamp(double x) const;
  // The text SetValue writes: the clamped value, rounded half up at the decimals
  // (0.5 x 10^-(decimals+1) is added before formatting), with the separator.
  std::string FormatValue(double x) const;
  // `text` with the first separator turned into ".".
  std::string Normalize(const std::string& text) const;
  // The leading number of the normalised text (0 for none), clamped.
  double ParseValue(const std::string& text) const;
  // Whether typing `ch` into a field holding `text` is let through. The caret is not
  // looked at: a sign may be typed anywhere.
  bool IsAcceptedChar(char ch, const std::string& text) const;

 private:
  int m_nDecimals = 1;
  double m_dMin = DBL_MIN;  // the smallest positive normal double: no negative numbers
  double m_dMax = DBL_MAX;
  bool m_bWrap = false;
  double m_dStep = 0.1;
  char m_cSeparator;
};

class CNumEdit : public CNumEditCore {
 public:
  // Takes the separator from the user's locale.
  CNumEdit();

  // Binds the field to edit control `id` of `dialog` and installs its character
  // filter and arrow-key handler. The dialog must outlive the binding.
  void Attach(platform::ui::Dialog& dialog, int id);
  bool IsAttached() const { return m_pDialog != nullptr; }
  int ControlId() const { return m_nId; }

  void SetValue(double x);
  double GetValue() const;
  std::string GetNormalizedText() const;
  // A user's step (arrow key or spin arrow): a change of the field's text is
  // reported to the dialog's text-change handler, as typing is.
  void StepUp(double step) { StepTo(GetValue() + step); }
  void StepDown(double step) { StepTo(GetValue() - step); }

  // The message handlers: false drops the character; arrow keys step.
  bool OnChar(char ch);
  void OnKeyDown(int vkey);

 private:
  void StepTo(double x);

  platform::ui::Dialog* m_pDialog = nullptr;
  int m_nId = 0;
};

class CNumSpin {
 public:
  // Binds up-down control `id` of `dialog` to `buddy` (attached to the same dialog).
  // Call once the controls exist (from on_init_dialog): the up-down gets the
  // system's default range, 100 down to 0, so its up arrow is a change of -1. Its
  // template must carry the style NoBuddyInt, as the buddy writes its own text.
  void Attach(platform::ui::Dialog& dialog, int id, CNumEdit& buddy);

  // The position-change notification: takes the buddy's wrap from the up-down's
  // wrap style, then a change of 0 or below steps the buddy up, a positive change
  // steps it down. Answers true (the change is allowed).
  bool OnDeltaPos(int position_change);

 private:
  platform::ui::Dialog* m_pDialog = nullptr;
  int m_nId = 0;
  CNumEdit* m_pBuddy = nullptr;
};
