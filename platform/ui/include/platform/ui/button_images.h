// The pictures push buttons show. A button shows the program's image of its
// image number or, for the two system bitmaps programs put on buttons, one the
// dialog layer draws itself; any other number leaves the button plain. A
// disabled button shows its picture greyed.
#pragma once
#include <optional>

#include "platform/ui/dialog_template.h"
#include "platform/ui/picture.h"

namespace platform::ui {

// The system's bitmaps a program may ask for by number: a check mark and a
// size grip.
inline constexpr int OBM_CHECK = 32760;
inline constexpr int OBM_SIZE = 32766;

// The picture of image number `number` on a push button: the program's image,
// else the system bitmap of that number; nothing for a number neither has.
std::optional<RgbImage> button_image(const TemplateSet& templates, int number);

// The picture as a disabled button shows it: every pixel but the mask colour
// turned to a light grey of its brightness (never to the mask colour itself), the
// mask kept.
RgbImage greyed(const RgbImage& image);

}  // namespace platform::ui
