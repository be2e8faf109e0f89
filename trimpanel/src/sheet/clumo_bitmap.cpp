// Pictures of the applet drawn through their controls.
#include "sheet/clumo_bitmap.h"

void ClumoBitmap::SubclassPicture(platform::ui::Dialog& dialog, int id, int resource) {
  m_nResourceId = resource;
  // Only a pointer is kept, so the template set must outlive the painting done through this
  // object.
  m_resources = &dialog.ui().templates();
  dialog.set_image(id, resource);
  dialog.set_painter(id, [this](const platform::ui::PaintRequest& request) { return OnPaint(request); });
}

RgbImage ClumoBitmap::OnPaint(const platform::ui::PaintRequest& request) const {
  // The background fills the control first; with no image found, or before SubclassPicture has
  // run, it is all that shows.
  RgbImage out(request.width, request.height, request.background);
  const RgbImage* bitmap = m_resources ? m_resources->find_image(m_nResourceId) : nullptr;
  if (bitmap) DrawTransparentBitmap(out, *bitmap, 0, 0, kTransparentColour, !request.enabled);
  return out;
}
