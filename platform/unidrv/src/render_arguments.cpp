/*
 * Turns command-line words into a render job. The word loop takes a bare word as the image and
 * anything else as an option with a value. Print settings go to a second parser, which writes the
 * value into the job's DEVMODEW and then sets its dmFields bit, the mark that the field counts.
 * The first failure ends parsing, with its reason in the optional error string.
 */
#include "platform/render_arguments.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/text.h"

namespace platform {
namespace {

// Accepts decimal text from 1 to 32767 and leaves *value alone otherwise: "", "0", "+5", "12mm"
// and "40000" all fail.
bool small_number(const std::string& s, SHORT* value) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops quietly at a foreign character, so the end check is what refuses "12mm". The
  // range is tested on the int, before the cast could wrap.
  if (ec != std::errc{} || end != s.data() + s.size() || v < 1 || v > std::numeric_limits<SHORT>::max()) return false;
  *value = static_cast<SHORT>(v);
  return true;
}

// Appends one byte per two digits, so "0aFF" gives 10 and 255. On a bad pair the earlier bytes
// stay in *out.
bool hex_bytes(const std::string& s, std::vector<std::uint8_t>* out) {
  if (s.empty() || s.size() % 2) return false;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    unsigned v = 0;
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + i + 2, v, 16);
    if (ec != std::errc{} || end != s.data() + i + 2) return false;
    out->push_back(static_cast<std::uint8_t>(v));
  }
  return true;
}

}  // namespace

JobSetting parse_job_setting(const std::string& arg, const std::string& v, DEVMODEW* mode, std::string* error) {
  auto bad = [error](std::string why) {
    if (error) *error = std::move(why);
    return JobSetting::kBad;
  };
  DEVMODEW& dm = *mode;
  if (arg == "--form") {
    std::u16string name = utf8_to_utf16(v);
    // CCHFORMNAME is 32 and counts the closing null, hence fewer than 32 UTF-16 units.
    if (name.empty() || name.size() >= CCHFORMNAME) return bad("the form name must have 1 to 31 characters");
    // Clearing the whole field supplies the terminator and removes the tail of a longer earlier
    // name.
    std::fill(std::begin(dm.dmFormName), std::end(dm.dmFormName), u'\0');
    std::copy(name.begin(), name.end(), dm.dmFormName);
    dm.dmFields |= DM_FORMNAME;
  } else if (arg == "--paper") {
    // "520x380" splits at the first x; in "520x380x2" the length part "380x2" then fails as a
    // number.
    auto x = v.find('x');
    if (x == std::string::npos || !small_number(v.substr(0, x), &dm.dmPaperWidth) ||
        !small_number(v.substr(x + 1), &dm.dmPaperLength)) {
      return bad("--paper wants WIDTHxLENGTH in tenths of a mm, not " + v);
    }
    dm.dmPaperSize = DMPAPER_USER;
    dm.dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
  } else if (arg == "--copies") {
    if (!small_number(v, &dm.dmCopies)) return bad("--copies wants a number from 1, not " + v);
    dm.dmFields |= DM_COPIES;
  } else if (arg == "--dpi") {
    if (!small_number(v, &dm.dmPrintQuality)) return bad("--dpi wants a number from 1, not " + v);
    dm.dmFields |= DM_PRINTQUALITY;
  } else if (arg == "--dither") {
    if (v == "none") {
      dm.dmDitherType = DMDITHER_NONE;
    } else if (v == "diffusion") {
      dm.dmDitherType = DMDITHER_ERRORDIFFUSION;
    } else {
      return bad("--dither wants none or diffusion, not " + v);
    }
    dm.dmFields |= DM_DITHERTYPE;
  } else {
    return JobSetting::kUnknown;
  }
  return JobSetting::kSet;
}

std::optional<RenderArguments> parse_render_arguments(const std::vector<std::string>& args, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  RenderArguments a;
  DEVMODEW& dm = a.job.devmode;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-' || arg == "-") {
      if (!a.image.empty()) return fail("more than one image: " + a.image + ", " + arg);
      a.image = arg;
      continue;
    }
    if (i + 1 >= args.size()) return fail(arg + " needs a value");
    // The next word is the value whatever it looks like: "-o --dpi" names an output "--dpi".
    const std::string& v = args[++i];
    if (arg == "--description") {
      a.description = v;
    } else if (arg == "--plugin") {
      a.job.plugin_path = v;
    } else if (arg == "--output" || arg == "-o") {
      a.output = v;
    } else if (auto known = parse_job_setting(arg, v, &dm, error); known != JobSetting::kUnknown) {
      // The reason is already in *error, so fail is not called here.
      if (known == JobSetting::kBad) return std::nullopt;
    } else if (arg == "--private") {
      // A fresh block makes a repeated --private replace the earlier bytes instead of extending
      // them.
      std::vector<std::uint8_t> block;
      if (!hex_bytes(v, &block)) return fail("--private wants hexadecimal bytes, not " + v);
      a.job.private_block = std::move(block);
    } else {
      return fail("unknown option " + arg);
    }
  }
  if (a.image.empty()) return fail("no image");
  if (a.description.empty()) return fail("no --description");
  if (a.job.plugin_path.empty()) return fail("no --plugin");
  return a;
}

}  // namespace platform
