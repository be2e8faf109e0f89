// Captures a dialog's window (its pixels, or a PNG file). The pixels are read from the X server
// over a connection of our own (what the server shows now, frame excluded), so
// the capture never depends on the toolkit's drawing caches.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <wx/imagpng.h>

#include <memory>

#include "window/native_dialog.h"

namespace platform::ui {

namespace {
// Reading the screen and writing a PNG are separate steps joined by RgbImage. WindowUi::capture
// turns the dialog's client area into screen coordinates for capture_x_area, and
// WindowUi::save_png passes that result to the free save_png. Failure travels as an empty optional
// or false, without a reason.
struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ImageDestroyer {
  void operator()(XImage* i) const { XDestroyImage(i); }
};
// Counts the zero bits below the mask's lowest set bit: 0xff0000 gives 16. The test for a zero
// mask keeps the loop finite.
int shift_of(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}
}  // namespace

std::optional<RgbImage> WindowUi::capture(Dialog& dialog) {
  NativeDialog* n = impl_->find(&dialog);
  if (!n || !n->window->IsShownOnScreen()) return std::nullopt;
  wxWindow* w = n->window;
  // Paints pending changes first, since the pixels are read back from the server.
  w->Update();
  wxPoint origin = w->ClientToScreen(wxPoint(0, 0));
  wxSize size = w->GetClientSize();
  if (size.x <= 0 || size.y <= 0) return std::nullopt;
  // Window 0 selects the root window, so the origin must be in screen coordinates; a window
  // covering the dialog is captured too.
  return capture_x_area(0, origin.x, origin.y, size.x, size.y);
}

bool WindowUi::save_png(Dialog& dialog, const std::string& path) {
  std::optional<RgbImage> image = capture(dialog);
  // The qualification is needed: inside the member, plain save_png would find only the member
  // itself.
  return image && platform::ui::save_png(*image, path);
}

std::optional<RgbImage> capture_x_area(unsigned long window, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return std::nullopt;
  const Window from = window ? window : DefaultRootWindow(display.get());
  std::unique_ptr<XImage, ImageDestroyer> image(XGetImage(display.get(), from, x, y, static_cast<unsigned>(width),
                                                          static_cast<unsigned>(height), AllPlanes, ZPixmap));
  // A zero mask would make channel() divide by zero.
  if (!image || !image->red_mask || !image->green_mask || !image->blue_mask) return std::nullopt;
  RgbImage out(width, height);
  auto channel = [](unsigned long pixel, unsigned long mask) {
    unsigned long v = (pixel & mask) >> shift_of(mask);
    unsigned long max = mask >> shift_of(mask);
    // Scales any channel width to 0..255: with mask 0xf800, pixel 0x8000 gives v = 16, max = 31
    // and the result 131.
    return static_cast<std::uint8_t>(v * 255 / max);
  };
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      unsigned long p = XGetPixel(image.get(), col, row);
      out.at(col, row) = {channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)};
    }
  return out;
}

bool save_png(const RgbImage& image, const std::string& path) {
  if (image.width <= 0 || image.height <= 0) return false;
  // Registered once per process; wxImage owns the handler afterwards.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  // False skips clearing the pixels, as the loop sets each one.
  wxImage out(image.width, image.height, false);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const Rgb& p = image.at(x, y);
      out.SetRGB(x, y, p.r, p.g, p.b);
    }
  return out.SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
}

}  // namespace platform::ui
