// Picture controls and tree image lists on screen. A picture control with a
// painter shows what the painter draws for its size, background and enabled
// state; one without shows the program's image of its number at its own size;
// a number the program has no image for shows a standard icon. A push button
// shows its picture, greyed while disabled.
#include <wx/artprov.h>
#include <algorithm>
#include <wx/dcbuffer.h>
#include <wx/imaglist.h>

#include "platform/ui/button_images.h"
#include "window/native_dialog.h"

namespace platform::ui {

namespace {

class PictureWindow : public wxWindow {
 public:
  PictureWindow(wxWindow* parent, Dialog& d, int id, const wxPoint& p, const wxSize& s)
      : wxWindow(parent, wxID_ANY, p, s, wxBORDER_NONE), dialog_(d), id_(id) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { paint(); });
  }

 private:
  void paint() {
    wxAutoBufferedPaintDC dc(this);
    const wxColour bg = GetParent()->GetBackgroundColour();
    dc.SetBackground(wxBrush(bg));
    dc.Clear();
    const wxSize size = GetClientSize();
    if (const Painter* painter = dialog_.painter(id_)) {
      PaintRequest request{size.x, size.y, {bg.Red(), bg.Green(), bg.Blue()}, IsEnabled()};
      RgbImage image = (*painter)(request);
      if (image.width > 0 && image.height > 0) dc.DrawBitmap(to_bitmap(image), 0, 0, true);
      return;
    }
    const ControlState* c = dialog_.control(id_);
    const RgbImage* image = c ? dialog_.ui().templates().find_image(c->image) : nullptr;
    if (image && image->width > 0 && image->height > 0) {
      dc.DrawBitmap(to_bitmap(*image), 0, 0, true);
      return;
    }
    // The system's icons by their numbers; a number the program has no image
    // for shows nothing rather than a picture that means something else.
    if (const wxArtID art = c ? system_icon(c->image) : wxArtID(); !art.empty()) {
      const int side = std::min(size.x, size.y);
      dc.DrawBitmap(wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX, wxSize(side, side)), 0, 0, true);
    }
  }

  static wxArtID system_icon(int number) {
    switch (number) {
      case 32513: return wxART_ERROR;        // IDI_ERROR
      case 32514: return wxART_QUESTION;     // IDI_QUESTION
      case 32515: return wxART_WARNING;      // IDI_WARNING
      case 32516: return wxART_INFORMATION;  // IDI_INFORMATION
      default: return wxArtID();
    }
  }

  Dialog& dialog_;
  int id_;
};

}  // namespace

wxBitmap to_bitmap(const RgbImage& image) {
  wxImage out(image.width, image.height, false);
  unsigned char* data = out.GetData();
  for (const Rgb& px : image.pixels) {
    *data++ = px.r;
    *data++ = px.g;
    *data++ = px.b;
  }
  if (image.mask) out.SetMaskColour(image.mask->r, image.mask->g, image.mask->b);
  return wxBitmap(out);
}

wxWindow* make_picture(wxWindow* parent, Dialog& d, int id, const wxPoint& p, const wxSize& s) {
  return new PictureWindow(parent, d, id, p, s);
}

void show_button_image(wxButton* button, const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0) return;
  button->SetBitmap(to_bitmap(image));
  button->SetBitmapDisabled(to_bitmap(greyed(image)));
}

void set_tree_images(wxTreeCtrl* tree, const TemplateSet& templates, const std::vector<int>& numbers) {
  if (numbers.empty()) {
    tree->SetImageList(nullptr);
    return;
  }
  auto* list = new wxImageList(16, 16, true, static_cast<int>(numbers.size()));
  for (int number : numbers) {
    const RgbImage* image = templates.find_image(number);
    if (image && image->width == 16 && image->height == 16) {
      list->Add(to_bitmap(*image));
    } else {
      // Keeps the indices: an image the program lacks shows as empty.
      RgbImage blank(16, 16, {255, 255, 255});
      blank.mask = Rgb{255, 255, 255};
      list->Add(to_bitmap(blank));
    }
  }
  tree->AssignImageList(list);
}

}  // namespace platform::ui
