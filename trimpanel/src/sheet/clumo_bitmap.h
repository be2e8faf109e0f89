// A picture control that shows one of the applet's bitmaps at its own size, with
// magenta transparent (the dialog's background shows through) and in the
// embossed grey look while the control is disabled.
#pragma once
#include "platform/ui/dialog.h"
#include "sheet/bitmap_paint.h"

class ClumoBitmap {
 public:
  ClumoBitmap() = default;
  ClumoBitmap(const ClumoBitmap&) = delete;
  ClumoBitmap& operator=(const ClumoBitmap&) = delete;

  // Makes picture control `id` of the dialog paint through this object; the
  // object must live as long as the dialog's window.
  void SubclassPicture(platform::ui::Dialog& dialog, int id, int resource);

  // The control's picture for one paint: the background, and the bitmap over it
  // when the resource number names one.
  RgbImage OnPaint(const platform::ui::PaintRequest& request) const;

  int m_nResourceId = 0;

 private:
  const platform::ui::TemplateSet* m_resources = nullptr;
};

// The applet's bitmaps: the tree's 16 x 16 images (white as mask colour), the
// applet's 32 x 32 icon (1), the pictures of the root and connection views and the
// buttons' 16 x 16 icons (Refresh 5067; add 2021, change 2020, delete 2022;
// settings 2023) with magenta transparent.
void AddAppletBitmaps(platform::ui::TemplateSet& templates);

// The settings pages' pictures (5000 to 5016) and the form editor's (2014), 32 x
// 32 and 140 x 130 with magenta transparent.
void AddPageBitmaps(platform::ui::TemplateSet& templates);
