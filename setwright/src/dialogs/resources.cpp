/*
 * Builds the layouts of the two dialogs and draws their icons in code, so the result depends on no
 * image file. Templates puts both dialog templates and both images into one set and returns it by
 * value; a new set is built on each call and nothing is shared between calls. Labels and buttons
 * have empty texts here, because their wording comes from the language file when a dialog opens.
 * Templates and images are tied together by number, so an icon id in a template must equal the id
 * its image is added under.
 */
#include "dialogs/resources.h"

#include "platform/ui/dialog.h"

namespace setwright {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDCANCEL_BUTTON;
using platform::ui::IDOK_BUTTON;
namespace style = platform::ui::style;

namespace {

// The TCP/IP notice's icon: a yellow warning triangle with an exclamation mark,
// 32 x 32 on magenta (transparent).
platform::ui::RgbImage NoticeIcon() {
  // The clear color fills the whole image first and is then set as the mask, so every pixel not
  // drawn over stays transparent.
  const platform::ui::Rgb clear{255, 0, 255}, edge{60, 50, 0}, fill{250, 200, 0}, mark{30, 30, 30};
  platform::ui::RgbImage image(32, 32, clear);
  image.mask = clear;
  for (int y = 2; y < 30; ++y) {
    // Half the row's width, growing by one pixel every second row: y = 2 gives 1 (2 pixels from x
    // = 15), y = 29 gives 14 (28 pixels from x = 2).
    const int half = (y - 2) / 2 + 1;
    platform::ui::fill_rect(image, 16 - half, y, 2 * half, 1, edge);
    // The fill is inset two pixels on each side, which leaves the edge color as an outline. At y =
    // 5 the inset width is 0, at y = 6 it is 2; the rows left out at the top and bottom stay solid
    // edge.
    if (y > 4 && y < 28) platform::ui::fill_rect(image, 16 - half + 2, y, 2 * half - 4, 1, fill);
  }
  // The bar covers rows 10 to 19 and the dot rows 22 to 24. Both must be drawn after the loop, or
  // the fill would cover them.
  platform::ui::fill_rect(image, 15, 10, 3, 10, mark);
  platform::ui::fill_rect(image, 15, 22, 3, 3, mark);
  return image;
}

// The port tool's icon: a serial plug with its cable, on magenta (clear).
platform::ui::RgbImage PortToolIcon() {
  const platform::ui::Rgb clear{255, 0, 255}, body{40, 80, 160}, pins{230, 230, 230}, cable{30, 30, 30};
  platform::ui::RgbImage image(32, 32, clear);
  image.mask = clear;
  platform::ui::fill_rect(image, 4, 6, 24, 12, body);
  // Five pins at x = 8, 12, 16, 20 and 24; the next row has four, shifted by two pixels so that
  // they sit between these.
  for (int x = 8; x < 26; x += 4) platform::ui::fill_rect(image, x, 9, 2, 2, pins);
  for (int x = 10; x < 24; x += 4) platform::ui::fill_rect(image, x, 13, 2, 2, pins);
  platform::ui::fill_rect(image, 12, 18, 8, 4, body);
  platform::ui::fill_rect(image, 15, 22, 2, 8, cable);
  return image;
}

}  // namespace

platform::ui::TemplateSet Templates() {
  using K = ControlKind;
  platform::ui::TemplateSet set;

  DialogTemplate name;
  name.id = IDD_CHOOSE_NAME;
  name.rect = {0, 0, 170, 90};
  name.controls = {
      {IDC_DEVICE_LABEL, K::Static, "", {7, 7, 156, 8}},
      {IDC_DEVICE_LIST, K::DropDownList, "", {7, 17, 156, 60}},
      {IDC_NAME_LABEL, K::Static, "", {7, 36, 156, 8}},
      {IDC_NAME_EDIT, K::Edit, "", {7, 46, 156, 12}, 0, true, true, false, 0, 31},
      {IDOK_BUTTON, K::PushButton, "", {56, 69, 50, 14}, style::DefaultButton},
      {IDCANCEL_BUTTON, K::PushButton, "", {113, 69, 50, 14}},
  };
  set.add(name);

  DialogTemplate port;
  port.id = IDD_SETWRIGHT_DIALOG;
  port.rect = {0, 0, 262, 222};
  port.icon = IDI_PORT_TOOL;
  // The group boxes repeat every 44 units (y = 2, 46, 90, 134), and each radio button sits 4 units
  // below the top of its box. A spin control starts where its edit ends, for example 95 + 40 = 135
  // for the receive port, and names that edit in its last value. The notice icon starts with both
  // flags false, until EnableInterfaceGroups shows it.
  port.controls = {
      // The four interface radios form one group.
      {IDC_RADIO_SERIAL, K::RadioButton, "", {7, 6, 10, 10}, 0, true, true, true},
      {IDC_RADIO_TCPIP, K::RadioButton, "", {7, 50, 10, 10}},
      {IDC_RADIO_PROFIBUS, K::RadioButton, "", {7, 94, 10, 10}},
      {IDC_RADIO_USB, K::RadioButton, "", {7, 138, 10, 10}},
      {IDC_GROUP_SERIAL, K::GroupBox, "", {20, 2, 235, 42}, 0, true, true, true},
      {IDC_COM_LABEL, K::Static, "", {28, 15, 60, 8}},
      {IDC_COM_LIST, K::DropDownList, "", {95, 13, 70, 120}},
      {IDC_BAUD_LABEL, K::Static, "", {28, 29, 60, 8}},
      {IDC_BAUD_LIST, K::DropDownList, "", {95, 27, 70, 80}},
      {IDC_GROUP_TCPIP, K::GroupBox, "", {20, 46, 235, 42}},
      {IDC_IP_LABEL, K::Static, "", {28, 59, 60, 8}},
      {IDC_IP_ADDRESS, K::Edit, "", {95, 57, 80, 12}, 0, true, true, false, 0, 15},
      {IDC_RECV_PORT_LABEL, K::Static, "", {28, 73, 60, 8}},
      {IDC_RECV_PORT, K::Edit, "", {95, 71, 40, 12}},
      {IDC_RECV_PORT_SPIN, K::UpDown, "", {135, 71, 10, 12}, style::NoBuddyInt, true, true, false, IDC_RECV_PORT},
      {IDC_HESK_ICON, K::Picture, "129", {225, 57, 20, 20}, 0, false, false},
      {IDC_GROUP_PROFIBUS, K::GroupBox, "", {20, 90, 235, 42}},
      {IDC_CARD_LABEL, K::Static, "", {28, 103, 60, 8}},
      {IDC_CARD, K::Edit, "", {95, 101, 30, 12}},
      {IDC_CARD_SPIN, K::UpDown, "", {125, 101, 10, 12}, style::NoBuddyInt, true, true, false, IDC_CARD},
      {IDC_PB_ADDRESS_LABEL, K::Static, "", {28, 117, 60, 8}},
      {IDC_PB_ADDRESS, K::Edit, "", {95, 115, 30, 12}},
      {IDC_PB_ADDRESS_SPIN, K::UpDown, "", {125, 115, 10, 12}, style::NoBuddyInt, true, true, false, IDC_PB_ADDRESS},
      {IDC_GROUP_USB, K::GroupBox, "", {20, 134, 235, 42}},
      {IDC_RESET_ASSOCIATION, K::CheckBox, "", {28, 146, 200, 10}},
      {IDC_USB_ADDRESS_LABEL, K::Static, "", {28, 161, 60, 8}},
      {IDC_USB_ADDRESS, K::Edit, "", {95, 159, 30, 12}},
      {IDC_USB_ADDRESS_SPIN, K::UpDown, "", {125, 159, 10, 12}, style::NoBuddyInt, true, true, false, IDC_USB_ADDRESS},
      {IDC_COM_LOG, K::CheckBox, "", {7, 182, 200, 10}},
      {IDC_BACK, K::PushButton, "", {89, 201, 50, 14}},
      {IDOK_BUTTON, K::PushButton, "", {147, 201, 50, 14}, style::DefaultButton},
      {IDCANCEL_BUTTON, K::PushButton, "", {205, 201, 50, 14}},
  };
  set.add(port);
  // The picture control refers to this image by the text "129", so the two must change together.
  set.add_image(129, NoticeIcon());
  set.add_image(IDI_PORT_TOOL, PortToolIcon());
  return set;
}

}  // namespace setwright
