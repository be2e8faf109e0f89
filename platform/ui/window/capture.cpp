// Saves a dialog's window as a PNG file: the window's rectangle copied from the
// screen (on X this reads back what the server shows, frame excluded).
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

#include "window/native_dialog.h"

namespace platform::ui {

bool WindowUi::save_png(Dialog& dialog, const std::string& path) {
  NativeDialog* n = impl_->find(&dialog);
  if (!n || !n->window->IsShownOnScreen()) return false;
  wxWindow* w = n->window;
  wxPoint origin = w->ClientToScreen(wxPoint(0, 0));
  wxSize size = w->GetClientSize();
  if (size.x <= 0 || size.y <= 0) return false;
  wxBitmap bitmap(size);
  {
    wxScreenDC screen;
    wxMemoryDC memory(bitmap);
    if (!memory.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y)) return false;
  }
  return bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
}

}  // namespace platform::ui
