// Breaks a text into lines that fit a width in a font, as a message box shows
// its text: at spaces where it can, inside a word (a long path) where a word
// alone is wider than a line. The text's own line breaks stay.
#include <wx/dcmemory.h>

#include "window/native_dialog.h"

namespace platform::ui {

namespace {

// Appends `word` to `lines`, whose last line is `line`, so that no line is
// wider than `width`.
void place_word(wxDC& dc, int width, const wxString& word, wxString& line, wxString& out) {
  const wxString joined = line.empty() ? word : line + " " + word;
  if (dc.GetTextExtent(joined).x <= width) {
    line = joined;
    return;
  }
  if (!line.empty()) {
    out += line + "\n";
    line.clear();
  }
  // A word wider than a line is cut where the line is full.
  wxString rest = word;
  while (dc.GetTextExtent(rest).x > width && rest.length() > 1) {
    size_t fit = 1;
    while (fit < rest.length() && dc.GetTextExtent(rest.Left(fit + 1)).x <= width) ++fit;
    out += rest.Left(fit) + "\n";
    rest = rest.Mid(fit);
  }
  line = rest;
}

}  // namespace

wxString wrap_text(const wxString& text, const wxFont& font, int width) {
  wxBitmap canvas(1, 1);
  wxMemoryDC dc(canvas);
  dc.SetFont(font);
  wxString out;
  const wxArrayString paragraphs = wxSplit(text, '\n', '\0');
  for (size_t p = 0; p < paragraphs.size(); ++p) {
    wxString line;
    for (const wxString& word : wxSplit(paragraphs[p], ' ', '\0'))
      if (!word.empty()) place_word(dc, width, word, line, out);
    out += line;
    if (p + 1 < paragraphs.size()) out += "\n";
  }
  return out;
}

}  // namespace platform::ui
