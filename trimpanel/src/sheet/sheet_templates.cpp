// The dialog templates of the sheet's pages.
#include "pages/page_advanced.h"
#include "pages/page_automat.h"
#include "pages/form_editor.h"
#include "pages/page_forms.h"
#include "pages/page_general.h"
#include "pages/page_general58.h"
#include "pages/page_info.h"
#include "sheet/lumo_property_sheet.h"

// Registers the dialog templates of the settings pages and of the form editor in one set, by
// calling each one's own Add function in turn.
void AddSheetTemplates(platform::ui::TemplateSet& templates) {
  AddGeneralTemplate(templates);
  AddAdvancedTemplate(templates);
  AddAutomatTemplate(templates);
  AddInfoTemplate(templates);
  AddFormsTemplate(templates);
  AddGeneral58Template(templates);
  AddFormEditorTemplate(templates);
}
