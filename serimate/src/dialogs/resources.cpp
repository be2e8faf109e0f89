/*
 * Builds the three dialog layouts, the set of pictures and the German and English string table in
 * code, as plain data. Templates() assembles the layouts and pictures on its first call and hands
 * out that same set from then on; Text() looks a number up in a separate table that is also built
 * once. Nothing links the two: the captions in the layouts are written out and not fetched from
 * the string table, so a new wording may be needed in both. Their numbers are independent too: 128
 * is the window icon in one and a text in the other.
 */
#include "dialogs/resources.h"

#include <map>

#include "dialogs/pictures.h"

namespace nsSerimate::res {

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;
using platform::ui::DialogTemplate;
namespace style = platform::ui::style;

// Fills one control in a single expression, so that a layout reads like a table. The four numbers
// are left, top, width and height, not right and bottom: the logo at 300 with width 93 ends at
// 393. A control is visible and has no style bits unless the last two arguments say otherwise.
ControlTemplate C(int id, ControlKind kind, const char* text, int x, int y, int cx, int cy, UINT st = 0,
                  bool visible = true) {
  ControlTemplate t;
  t.id = id;
  t.kind = kind;
  t.text = text;
  t.rect = {x, y, cx, cy};
  t.style = st;
  t.visible = visible;
  return t;
}

// The dialogs paint themselves and their statics, buttons, edits and lists on a
// white brush.
constexpr platform::ui::Rgb kWhite{255, 255, 255};

// Works on its own copy and returns it, so it can wrap a C() call inside a control list without a
// named variable.
ControlTemplate Disabled(ControlTemplate t) {
  t.enabled = false;
  return t;
}

// The main dialog: the side panel on the left, the fields in four groups on the
// right, the device buttons, the progress bar and the program's buttons below.
DialogTemplate MainDialog() {
  // The captions here are only starting texts: on_init_dialog, for instance, replaces the
  // "Statisch" of the version field with the program's version.
  DialogTemplate t;
  t.id = IDD_SERIMATE_DIALOG;
  t.caption = "Serimate";
  t.rect = {0, 0, 400, 450};
  t.icon = IDI_MAIN;
  t.background = kWhite;
  using K = ControlKind;
  // A field's top lies 2 units above its label's: the Gateway label is at 140, its edit at 138.
  // Rows in the TCP / IP and system bus groups are 16 apart, so a new row means moving what lies
  // below it by hand.
  constexpr int L = 88, F = 170;  // label and field columns
  // The texts of the two Picture controls are picture numbers and must match IDB_SIDE_PANEL and
  // IDB_LOGO. The lists for network configuration, bus address and bus type must stay unsorted,
  // because the dialog uses the selected position there as the value. Test is hidden by its last
  // argument; the 0 before it only fills the style.
  t.controls = {
      C(IDC_SIDE_PANEL, K::Picture, "134", 0, 0, 72, 450),
      C(IDC_LOGO, K::Picture, "133", 300, 7, 93, 9),
      C(IDC_VERSION, K::Static, "Statisch", 300, 18, 93, 8),
      C(IDC_SEPARATOR_TOP, K::Static, "", 80, 30, 313, 1),
      C(IDC_GROUP_INTERFACE, K::GroupBox, "Communication interface", 80, 36, 313, 34),
      C(IDC_LABEL_PORT, K::Static, "COM - Port", L, 52, 78, 8),
      C(IDC_PORT, K::DropDownList, "", F, 50, 140, 100, style::Sorted),
      C(IDC_GROUP_TCPIP, K::GroupBox, "TCP / IP configuration", 80, 76, 313, 130),
      C(IDC_LABEL_NET_CONF, K::Static, "Network conf. using", L, 92, 78, 8),
      // Starts disabled: mode 0 leaves this list as it is, and choosing a
      // configuration before anything was read would enable Write.
      Disabled(C(IDC_NET_CONF, K::DropDownList, "", F, 90, 140, 60)),
      C(IDC_LABEL_ADDRESS, K::Static, "TCP / IP address", L, 108, 78, 8),
      C(IDC_ADDRESS, K::Edit, "", F, 106, 100, 12),
      C(IDC_LABEL_SUBNET, K::Static, "Subnet mask", L, 124, 78, 8),
      C(IDC_SUBNET, K::Edit, "", F, 122, 100, 12),
      C(IDC_LABEL_GATEWAY, K::Static, "Gateway", L, 140, 78, 8),
      C(IDC_GATEWAY, K::Edit, "", F, 138, 100, 12),
      C(IDC_LABEL_DNS1, K::Static, "DNS 1", L, 156, 78, 8),
      C(IDC_DNS1, K::Edit, "", F, 154, 100, 12),
      C(IDC_LABEL_DNS2, K::Static, "DNS 2", L, 172, 78, 8),
      C(IDC_DNS2, K::Edit, "", F, 170, 100, 12),
      C(IDC_LABEL_HOST_NAME, K::Static, "Host name", L, 188, 78, 8),
      C(IDC_HOST_NAME, K::Edit, "", F, 186, 140, 12),
      C(IDC_GROUP_MAC, K::GroupBox, "MAC-Address", 80, 212, 313, 30),
      C(IDC_LABEL_MAC, K::Static, "MAC-Address", L, 226, 78, 8),
      C(IDC_MAC, K::Edit, "", F, 224, 140, 12, style::Number),
      C(IDC_GROUP_SYSTEMBUS, K::GroupBox, "Systembus configuration", 80, 248, 313, 78),
      C(IDC_LABEL_BUS_ADDRESS, K::Static, "Systembus address", L, 262, 78, 8),
      C(IDC_BUS_ADDRESS, K::DropDownList, "", F, 260, 60, 120),
      C(IDC_LABEL_BUS_TYPE, K::Static, "Systembus to", L, 278, 78, 8),
      C(IDC_BUS_TYPE, K::DropDownList, "", F, 276, 140, 60),
      C(IDC_LABEL_BRIDGE, K::Static, "Bridge address", L, 294, 78, 8),
      C(IDC_BRIDGE, K::Edit, "", F, 292, 60, 12, style::Number),
      C(IDC_LABEL_SYSTEM_ID, K::Static, "System-ID", L, 310, 78, 8),
      C(IDC_SYSTEM_ID, K::Edit, "", F, 308, 60, 12, style::Number),
      C(IDC_GROUP_PASSWORD, K::GroupBox, "Password configuration", 80, 332, 313, 44),
      C(IDC_LABEL_MODE_LEVEL, K::Static, "Mode level", L, 346, 78, 8),
      C(IDC_MODE_LEVEL, K::DropDownList, "", F, 344, 100, 40, style::Sorted),
      C(IDC_LABEL_PASSWORD, K::Static, "Password", L, 360, 78, 8),
      C(IDC_PASSWORD, K::Edit, "", F, 358, 100, 12, style::Password),
      C(IDC_SET_PASSWORD, K::PushButton, "Set password", 280, 357, 105, 14),
      C(IDC_SEPARATOR_MIDDLE, K::Static, "", 80, 381, 313, 1),
      C(IDC_READ, K::PushButton, "Read data", 80, 385, 92, 28),
      C(IDC_WRITE, K::PushButton, "Write data", 178, 385, 92, 28),
      C(IDC_REBOOT, K::PushButton, "Reboot", 276, 385, 117, 14),
      C(IDC_TEST, K::PushButton, "Test", 276, 400, 117, 13, 0, false),
      C(IDC_PROGRESS, K::Progress, "", 80, 417, 313, 8),
      C(IDC_SEPARATOR_BOTTOM, K::Static, "", 80, 429, 313, 1),
      C(IDC_LANGUAGE, K::PushButton, "Language", 80, 433, 70, 14),
      C(IDC_HELP, K::PushButton, "Help", 156, 433, 70, 14),
      C(IDC_CLOSE, K::PushButton, "Beenden", 323, 433, 70, 14, style::DefaultButton),
  };
  return t;
}

DialogTemplate LanguageDialog() {
  DialogTemplate t;
  t.id = IDD_SELECT_LANGUAGE;
  t.caption = "Select language";
  t.rect = {0, 0, 158, 91};
  t.background = kWhite;
  // Ids 1 and 2 are the usual Windows values for OK and Cancel. IDC_LANGUAGE_LIST has the same
  // number, 1038, as IDC_MAC in the main dialog; ids have to differ only within one dialog.
  t.controls = {
      C(1, ControlKind::PushButton, "OK", 101, 15, 50, 14, style::DefaultButton),
      C(2, ControlKind::PushButton, "Abbrechen", 101, 35, 50, 14),
      C(IDC_LANGUAGE_LIST, ControlKind::ListBox, "", 7, 7, 85, 77, style::Sorted),
  };
  return t;
}

DialogTemplate HelpDialog() {
  DialogTemplate t;
  t.id = IDD_STARTUP_HELP;
  t.caption = "Help";
  t.rect = {0, 0, 316, 182};
  t.background = kWhite;
  t.controls = {
      C(1, ControlKind::PushButton, "OK", 259, 161, 50, 14, style::DefaultButton),
      C(IDC_HELP_LIST, ControlKind::ListBox, "", 7, 7, 302, 144, style::NoSelect),
  };
  return t;
}

// Mostly the even number is German and the next odd one English, as in 110 and 111. The pairs
// 104/105 and 146/147 are the other way round, so the language can't be worked out from the number
// alone.
const std::map<int, const char*>& StringTable() {
  // Letters beyond ASCII are written as Windows-1252 hex escapes. Where the next letter is itself
  // a hex digit, the literal is split in two: \xDF followed directly by an e would be read as one
  // longer escape, while \xE4 before a t ends by itself.
  static const std::map<int, const char*> table = {
      {102, "Beenden"},
      {103, "Close"},
      {104, "Select Language"},
      {105, "Sprachauswahl"},
      {106, "Ok"},
      {107, "Ok"},
      {108, "Abbruch"},
      {109, "Cancel"},
      {110, "Kommunikationsschnittstelle"},
      {111, "Communication interface"},
      {112, "TCP / IP Konfiguration"},
      {113, "TCP / IP Configuration"},
      {114, "Systembus Konfiguration"},
      {115, "Systembus configuration"},
      {116, "COM - Port"},
      {117, "COM - Port"},
      {118, "TCP / IP Adresse"},
      {119, "TCP / IP Address"},
      {120, "Subnetz Maske"},
      {121, "Subnet mask"},
      {122, "Gateway"},
      {123, "Gateway"},
      {124, "Systembus Adresse"},
      {125, "Systembus address"},
      {126, "Systembus auf"},
      {127, "Systembus at"},
      {128, "Addresse Bridge"},
      {129, "Address bridge"},
      {130, "System-ID"},
      {131, "System-ID"},
      {132, "Sprache"},
      {133, "Language"},
      {134, "Neustart des Ger\xE4tes"},
      {135, "Reboot device"},
      {144, "Hilfe"},
      {145, "Help"},
      {146, "Set password"},
      {147, "Passwort setzen"},
      {148, "Passwort Konfiguration"},
      {149, "Password Configuration"},
      {150, "Modestufe"},
      {151, "Modelevel"},
      {152, "Passwort"},
      {153, "Password"},
      {154, "Rahmentelegramm nicht korrekt."},
      {155, "Frame telegram not correct."},
      {156, "Wert au\xDF" "erhalb Bereich."},
      {157, "Value out of range."},
      {158, "Rahmentelegramm nicht korrekt. Falsches Start Zeichen erhalten."},
      {159, "Frame telegram not correct. Wrong start sign received."},
      {160, "Rahmentelegramm nicht korrekt. Falsches Ende Zeichen erhalten."},
      {161, "Frame telegram not correct. Wrong end sign received."},
      {162, "Fehlerhafter Speicherzugriff."},
      {163, "Wrong memory access."},
      {164, "Falscher Paramter."},
      {165, "Wrong parameter."},
      {166, "Fehler TavoNet/PELK:"},
      {167, "Error TavoNet/PELK:"},
      {168, "COM-Port konnte nicht ge\xF6" "ffnet werden."},
      {169, "Could not open COM-Port."},
      {170, "Verbindung zum Ger\xE4t ist geschlossen."},
      {171, "Connection to the device is closed."},
      {174, "TavoNet Kommando wurde mit Fehler (LGV_QUIT) abgewiesen."},
      {175, "TavoNet command was rejected (LGV_QUIT)."},
      {176, "MAC-Adresse"},
      {177, "MAC-Address"},
      {178, "Falsches Zeichen: Zeichensatz darf nur Zeichen der englischen Sprache (keine Umlaute, \x80, usw.) "
            "umfassen."},
      {179, "Wrong character: Only characters from the english language (no umlauts, \x80 etc.) are allowed."},
      {180, "Timeout serielle Kommunikation.\nVerbindung aktiv, Ger\xE4t eingeschaltet ?"},
      {181, "Timeout serial communication.\nConnection ok, device switched on ?"},
      {182, "Passwortl\xE4nge nicht korrekt [1-8 Zeichen]."},
      {183, "Password length is not correkt [1-8 characters]."},
      {186, "Hostname"},
      {187, "Host name"},
      {188, "Tavo Ger\xE4te"},
      {189, "Tavo devices"},
      {190, "Netwerkkonf. durch ..."},
      {191, "Net conf. using"},
      {192, "Fixe Adressen"},
      {193, "Fixed addresses only"},
      {194, "Fixe Adressen + DNS"},
      {195, "Fixed addresses + DNS"},
      {196, "DHCP + DNS"},
      {197, "DHCP + DNS"},
      {198, "DNS 1"},
      {199, "DNS 1"},
      {200, "DNS 2"},
      {201, "DNS 2"},
      {202, "Schreiben auf Schnittstelle nicht m\xF6glich."},
      {203, "Could not write to interface."},
  };
  return table;
}

}  // namespace

// The returned reference stays valid until the program's static objects are destroyed, so a caller
// may hold on to it.
const platform::ui::TemplateSet& Templates() {
  // The lambda lets the set be filled step by step and still be const afterwards. A local static
  // is initialised once, even if two threads arrive together.
  static const platform::ui::TemplateSet set = [] {
    platform::ui::TemplateSet s;
    s.add(MainDialog());
    s.add(LanguageDialog());
    s.add(HelpDialog());
    // The main dialog names its icon and its two Picture controls by these numbers, so an image
    // used there has to be added here under the same number. The icon shares the number range with
    // the bitmaps and must not collide with them.
    s.add_image(IDB_LOGO, LogoPicture());
    s.add_image(IDB_SIDE_PANEL, SidePanelPicture());
    s.add_image(IDB_READ, ReadPicture());
    s.add_image(IDB_WRITE, WritePicture());
    s.add_image(IDI_MAIN, WindowIcon());
    return s;
  }();
  return set;
}

std::string Text(int id) {
  const auto& table = StringTable();
  auto it = table.find(id);
  // A number in one of the table's gaps, such as 172, gives an empty string and no error, so a
  // mistyped id shows up only as a blank text.
  return it == table.end() ? std::string() : it->second;
}

}  // namespace nsSerimate::res
