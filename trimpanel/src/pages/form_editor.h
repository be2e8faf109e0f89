// The editor of one label form: name, height and width. A new form is named after
// its size until the user turns to the name field.
#pragma once
#include "forms/label_mgr.h"
#include "platform/ui/dialog.h"
#include "trimpanel_shared/num_edit.h"

inline constexpr int kFormEditorTemplate = 2013;

void AddFormEditorTemplate(platform::ui::TemplateSet& templates);

// A form name as typed, without blanks and tabs at either end.
std::string TrimFormName(const std::string& s);

class CDlgFormEditor : public platform::ui::Dialog {
 public:
  CDlgFormEditor(platform::ui::Ui& ui, const CLumoSecurityMgr& security, platform::ui::Dialog* owner);

  // Edits `form` modally; on OK the trimmed name and the sizes go into it. Answers
  // the dialog result (1 for OK).
  int Edit(ClumoLabel& form, bool isNew);

  bool on_init_dialog() override;
  void on_ok() override;

 private:
  void OnSizeChange();
  void OnNameFocus();

  const CLumoSecurityMgr& m_security;
  ClumoLabel* m_pForm = nullptr;
  bool m_bNew = false;  // also: the name follows the size
  CNumEdit m_height;
  CNumEdit m_width;
  CNumSpin m_heightSpin;
  CNumSpin m_widthSpin;
};
