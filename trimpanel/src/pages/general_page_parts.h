// What the General pages of both model families share: the print-image offsets,
// the label feed slider's text and snap, and the printer's default label form
// (the form list, the printing-preferences button and the hidden debug text).
// The pages use the same control ids for these parts, and their templates hold
// them at fixed places within each part's group box.
#pragma once
#include <string>

#include "forms/label_mgr.h"
#include "platform/ui/dialog_template.h"
#include "trimpanel_shared/num_edit.h"

class ClumoPropPage;
class ClumoRegistry;

// The horizontal (-8 to 8 mm) and vertical (-32 to 32 mm) print-image offsets:
// numeric edits with spins, one decimal, step 0.1; stored as dots at the
// printer's resolution.
class PrintOffsets {
 public:
  // Where a page's template puts one offset box: the group's caption and
  // rectangle, and the top of the range text below the edit.
  struct Box {
    const char* caption;
    platform::ui::Rect group;
    int rangeTop;
  };
  // Adds the horizontal and then the vertical offset box to a page's template:
  // group, picture, edit, spin, unit and range text.
  static void AddControls(platform::ui::DialogTemplate& t, const Box& horizontal, const Box& vertical);

  // From on_init_dialog.
  void Attach(ClumoPropPage& page);
  // Keys present and a resolution above 0: the edits show them in millimetres.
  void Load(ClumoRegistry& file, LONG resolution);
  // A resolution above 0: the offsets as dots; else the file keeps its keys.
  void Save(ClumoRegistry& file, LONG resolution) const;
  void Clear();
  // Each edit shows its own value again (cut to its range and decimals).
  void Normalise();

 private:
  CNumEdit m_offsetH;
  CNumEdit m_offsetV;
  CNumSpin m_spinH;
  CNumSpin m_spinV;
};

// The feed slider's text ("%0.1f mm" of its position in tenths of a millimetre),
// and the snap of a position within `snap` tenths of 0 to 0.
void RefreshFeedText(ClumoPropPage& page);
void SnapFeedSlider(ClumoPropPage& page, int snap);

// The printer's default label form.
class DefaultFormChoice {
 public:
  struct Model {
    DWORD fieldMask;              // of the default settings stored
    const char* maximumForm;      // the name of a form without one
    bool refuseUnknownForm;       // a name that is no label form: error box (else ignored)
  };
  DefaultFormChoice(ClumoPropPage& page, const CLumoSecurityMgr& security, Model model)
      : m_page(page), m_labels(security), m_model(model) {}

  // Adds the label box to a page's template with its group's top left corner at
  // (left, top): group, form list, printing-preferences button, hidden debug text.
  static void AddControls(platform::ui::DialogTemplate& t, const char* caption, int left, int top);

  // Makes the form (or, for an empty name, the driver's dialog's choice) the
  // printer's default; false when that failed and was reported.
  bool ApplyFormToPrinter(const std::string& formName);
  // The label forms of the current printer, with the current form selected.
  void FillFormList();
  // The current form's name; sets the hidden debug text.
  std::string GetCurrentFormName();
  // The form the list shows.
  std::string ListedForm() const;
  const ClumoLabelMgr& Labels() const { return m_labels; }

 private:
  ClumoPropPage& m_page;
  ClumoLabelMgr m_labels;
  Model m_model;
};
