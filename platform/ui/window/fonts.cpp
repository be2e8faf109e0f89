// Named fonts on this machine: a form names the families it was made with
// ("Arial", "Courier New"); the font configuration answers the installed family
// that stands in for each (a sans serif for Arial, a monospaced one for Courier
// New), so the text keeps its kind instead of falling back to one default face.
#include <fontconfig/fontconfig.h>

#include "window/native_dialog.h"

namespace platform::ui {

wxString nearest_font_family(const std::string& face) {
  wxString family = to_wx(face);
  if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(face.c_str()))) {
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcChar8* name = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
        family = wxString::FromUTF8(reinterpret_cast<const char*>(name));
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  return family;
}

}  // namespace platform::ui
