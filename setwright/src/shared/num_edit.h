// Numeric fields of a dialog: an edit control that takes only the characters of
// a number in its range and steps with the arrow keys (CNumEdit), and an up-down
// control that steps its buddy edit (CNumSpin). The value lives in the edit's text.
#pragma once
#include <cfloat>

#include "platform/ui/dialog.h"

class CNumEdit {
 public:
  // Binds the control `id` of `dialog` and installs the keystroke filter and the
  // arrow-key steps. The dialog must outlive nothing of this object's use.
  void Attach(platform::ui::Dialog& dialog, int id);

  void SetDecimals(int decimals) { decimals_ = decimals; }
  void SetRange(double minimum, double maximum) {
    min_ = minimum;
    max_ = maximum;
  }
  void SetStep(double step) { step_ = step; }
  void SetWrap(bool wrap) { wrap_ = wrap; }
  bool Wrap() const { return wrap_; }
  double Step() const { return step_; }

  void SetValue(double value);
  // The control's number (0 for text that is none), clamped.
  double GetValue() const;
  double Clamp(double value) const;
  void StepUp(double step) { SetValue(GetValue() + step); }
  void StepDown(double step) { SetValue(GetValue() - step); }
  // Whether typing `ch` is allowed in the current text.
  bool IsAcceptedChar(char ch) const;

 private:
  std::string NormalizedText() const;

  platform::ui::Dialog* dialog_ = nullptr;
  int id_ = 0;
  int decimals_ = 1;
  double min_ = DBL_MIN;
  double max_ = DBL_MAX;
  bool wrap_ = false;
  double step_ = 0.1;
  char separator_ = '.';
};

class CNumSpin {
 public:
  // Makes the up-down control `id` step `buddy` by its step: the up arrow (a
  // positive change on this dialog layer) steps up, the down arrow down. The
  // up-down's own position is left alone.
  void Attach(platform::ui::Dialog& dialog, int id, CNumEdit& buddy);
};
