// The usage and parameter boxes.
#include "command/usage.h"

#include "platform/notifier.h"
#include "platform/text.h"

namespace deploytool {

namespace {

// Each entry is one line of the box. The parenthesised entry is two adjacent literals joined into
// one string; a comma between them would break the option over two lines.
constexpr const char* kUsageLines[] = {
    "usage: lumoinstall [-v] ...",
    "[-adddev monitorname]",
    "[-addform printername formname width heigth]",
    "[-chkdrv file ...]",
    "[-deldrv modelname]",
    "[-delmon monitorname [win9x|winnt|win2k|winxp|win2003|vista|win7|win2008|winx64|x64]]",
    "[-drvpath inifile]",
    "[-info]",
    ("[-instdrv [win9x|winnt|win2k|winxp|win2003|vista|win7|win2008|winx64|x64] modelname dllfile datafile "
     "configfile helpfile depfile1 depfile2 ...]"),
    "[-instinf inf]",
    "[-instmon dllname monitorname [win9x|winnt|win2k|winxp|win2003|vista|win7|win2008|winx64|x64]]",
    "[-instprt printername modelname portname]",
    "[-listform printername inifile]",
    "[-listprt inifile]",
    "[-scandev inifile]",
    "[-extract cabfile extractfile destpath]",
    "[-findmaxinf [win9x|winnt|win2k|winxp|win2003|vista|win7|win2008|winx64|x64] inifile]",
    "[-removeall drivername monitorname]",
    "[-removemon]",
};

constexpr std::size_t kParameterBoxBytes = 32768;

}  // namespace

// The separator goes in front of a line rather than behind it, so the text ends without a line
// break. The emptiness test spots the first line, which holds as long as the first entry is not an
// empty string.
std::string UsageText() {
  std::string text;
  for (const char* line : kUsageLines) {
    if (!text.empty()) text += "\r\n" + std::string(18, ' ');
    text += line;
  }
  return text;
}

void ShowUsage() { platform::message_box("LumoInstall", UsageText(), platform::MB_OK | platform::MB_ICONINFORMATION); }

void ShowParameters(const std::vector<const char*>& words) {
  std::string text = "parameters:\r\n";
  // The loop ends at the first line that does not fit, so later words are left out too, even
  // shorter ones.
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The index is padded to three columns, so word 7 reads "  7: 'word'". The cast matches %u, as
    // size_t can be wider than unsigned.
    std::string line = platform::format("%3u: '%s'\r\n", static_cast<unsigned>(i), words[i]);
    // The box holds at most 32768 bytes with its NUL: what does not fit is left out.
    if (text.size() + line.size() >= kParameterBoxBytes) break;
    text += line;
  }
  platform::message_box("LumoInstall - Test Parameters", text, platform::MB_OK);
}

}  // namespace deploytool
