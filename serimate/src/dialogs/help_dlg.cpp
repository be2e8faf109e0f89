/*
 * Keeps the instructions for the two machines as four fixed tables, and joins the two of one
 * language, Lumo first, into the rows of the help list. The dialog reads the main dialog's
 * language whenever it is initialised, so a language chosen later shows at the next opening. The
 * caption goes by IsGerman and the rows by the language's name, so the two tests have to agree on
 * what counts as German.
 */
#include "dialogs/help_dlg.h"

#include "dialogs/resources.h"
#include "dialogs/serimate_dlg.h"

namespace nsSerimate {

using namespace res;

namespace {

// "" stands for an empty line.
const std::vector<std::string> kLumoEnglish = {
    "Lumo - Help", "", "", "Starting Lumo with AEPD as interface", "", "Lumo key assignment (Frontsite)", "",
    "T1 PRINT", "T2 FEED", "T3 STOP", "T4 PAUSE", "T5 RESET", "T6 RESERVE", "",
    "To start the Lumo with AEPD as interface parameter the T1 + T5 buttons",
    "have to be pressed at the same time while the Lumo is switched on", "", "",
    "Lumo program version 12.20 SP1 and higher are set by default to AEPD and",
    "don't need to be set to AEDP interface", "", "", ""};

// These rows follow the Lumo rows directly in the joined list; the gap between the two parts comes
// from the empty strings that end the Lumo table.
const std::vector<std::string> kMirexEnglish = {
    "Mirex - Help", "", "", "Starting Mirex with AEPD as interface", "",
    "Put the null-connector at the EDV 1-A interface",
    "and switch on the Mirex, after startup the AEPD interface is activ.", "", "",
    "Connection between PC and Mirex", "",
    "Take the null-connector away from the interface, do not switch off",
    "the Mirex, connect a COM-Port of the PC with the EDV 1-A interface of the Mirex.", "",
    "Choose COM-Port and systembus address, systembus address is 0 if its the",
    "first configuration of this device.", "", "", "Load Mirex settings", "",
    "The Button with the 'load' picture receive the TCP/IP and systembus settings", "from the Mirex.", "", "",
    "Safe Mirex settings", "", "The button 'safe' send the displayed values to the Mirex.", "", "",
    "Reboot Mirex", "", "The button 'reboot device' restart the Mirex to get the settings activ.", "", "",
    "Lumo program version 12.20 SP1 and higher are set by default to AEPD and",
    "don't need to be set to AEDP interface"};

// Umlauts are written as single Windows-1252 bytes, such as \xFC for u-umlaut. A hex escape
// swallows every hex digit after it, so the literal is split before "ckt", whose c would otherwise
// count as part of the number; before "ssen" no split is needed.
const std::vector<std::string> kLumoGerman = {
    "Lumo - Hilfe", "", "", "Starten eines Lumo mit AEDV als Schnittstelle", "", "Lumo Tastenbelegung (Frontseite)",
    "", "T1 PRINT", "T2 FEED", "T3 STOP", "T4 PAUSE", "T5 RESET", "T6 RESERVE", "",
    "Um den Lumo mit AEDV als Schnittstellenparameter zu starten m\xFCssen die",
    "Tasten T1 + T5 beim Einschalten des Lumo gleichzeitig gedr\xFC" "ckt werden", "", "",
    "Lumo ab Programmversion 11.20 SP1 sind standardm\xE4\xDFig auf AEDV eingestellt und m\xFCssen",
    "nicht extra umgestellt werden", "", "", ""};

// The same split is needed where \xFC stands before "bertr", as b is a hex digit too.
const std::vector<std::string> kMirexGerman = {
    "Mirex - Hilfe", "", "", "Starten eines Mirex mit AEDV als Schnittstelle", "",
    "Nullstecker auf die EDV 1-A Schnittstelle stecken", "und Mirex einschalten, nach Start des Auszeichners ist die",
    "Schnittstelle AEDV aktiv.", "", "", "Verbindungsaufbau zwischen PC und Auszeichner", "",
    "Nullstecker von Schnittstelle entfernen, Ger\xE4t nicht ausschalten,",
    "COM-Port des PC und EDV 1-A Schnittstelle des Auszeichners", "mit einem seriellen Kabel verbinden.", "",
    "COM-Port und Profibusadresse ausw\xE4hlen, diese ist bei neu zu", "installierenden Mirex immer 0.", "", "",
    "Laden der Mirex Einstellungen", "",
    "Das Bild 'Laden' holt die aktuellen TCP/IP- und Profibus Einstellungen des Mirex", "und zeigt diese an.", "", "",
    "Speichern der Mirex Einstellungen", "",
    "Das Bild 'Speichern' \xFC" "bertr\xE4gt die angezeigten Werte in den Auszeichner.", "", "",
    "Neustart des Mirex", "",
    "Der Softkey 'Neustart' startet den Auszeichner damit \xC4nderungen aktiv werden.", "", "",
    "Mirex ab Programmversion 11.20 SP1 sind standardm\xE4\xDFig auf AEDV eingestellt und m\xFCssen",
    "nicht extra umgestellt werden"};

}  // namespace

// The comparison is exact, including case: "Deutsch" gives an empty list. Each language has two
// accepted names because the language dialog offers the names in the words of the current
// language.
std::vector<std::string> HelpLines(const std::string& language) {
  std::vector<std::string> lines;
  const bool german = language == "deutsch" || language == "german";
  const bool english = language == "english" || language == "englisch";
  if (!german && !english) return lines;
  // Copies the table, so appending the Mirex rows leaves the constant untouched.
  lines = german ? kLumoGerman : kLumoEnglish;
  const auto& mirex = german ? kMirexGerman : kMirexEnglish;
  lines.insert(lines.end(), mirex.begin(), mirex.end());
  return lines;
}

// Holds the main dialog by reference as well as passing it as the parent, so it must outlive this
// dialog.
CTavoStartupHelp::CTavoStartupHelp(platform::ui::Ui& ui, CSerimateDlg& main)
    : Dialog(ui, IDD_STARTUP_HELP, &main), m_Main(main) {}

bool CTavoStartupHelp::on_init_dialog() {
  reset_content(IDC_HELP_LIST);
  const std::string& language = m_Main.GetCurrentLanguage();
  if (m_Main.IsGerman()) {
    // Texts 144 and 145 are also the labels of the main dialog's help control, so a change to them
    // shows in both places.
    set_caption(Text(144));
  } else if (language == "english" || language == "englisch") {
    set_caption(Text(145));
  } else {
    set_caption("");
  }
  // HelpLines returns nothing for an unknown language, which leaves the list just emptied.
  for (const std::string& line : HelpLines(language)) add_string(IDC_HELP_LIST, line);
  return true;
}

}  // namespace nsSerimate
