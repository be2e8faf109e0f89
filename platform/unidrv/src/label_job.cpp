/*
 * Prints one label image as a RAW spooler job. print_label_image reads the printer's record, lays
 * the caller's settings over its defaults, gives a named form a size, finds the driver's files in
 * the registry, plans the page, decodes the image, renders it and submits the result. The device
 * mode is settled first and the later steps work from it, so their order matters. No job is
 * started until rendering has succeeded; a failure returns 0 with a message in error.
 */
#include "platform/label_job.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/job_devmode.h"
#include "platform/label_image_reader.h"
#include "platform/registry.h"
#include "platform/spooler_call.h"
#include "platform/text.h"
#include "platform/unidrv_render.h"
#include "platform/winspool.h"

namespace platform {
namespace {

// An open printer handle, closed when it goes.
class PrinterHandle {
 public:
  PrinterHandle() = default;
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;
  ~PrinterHandle() {
    if (h_) ClosePrinter(h_);
  }
  // Call it once per object, since h_ is overwritten without closing an earlier handle.
  bool open(const std::u16string& name, DEVMODEW* devmode) {
    PRINTER_DEFAULTSW defaults{nullptr, devmode, PRINTER_ACCESS_USE};
    return OpenPrinterW(name.c_str(), &h_, &defaults) == TRUE;
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

// Stops at the terminator or after max units, so a fixed array filled to its end without a
// terminator is still read within bounds.
std::string narrow(const WCHAR* text, std::size_t max) {
  std::u16string s(text, std::find(text, text + max, u'\0'));
  return utf16_to_utf8(s);
}

// The size of the form `mode` names becomes its user-defined paper size.
bool apply_form(HANDLE printer, DEVMODEW* mode, std::string* error) {
  const std::string name = narrow(mode->dmFormName, CCHFORMNAME);
  std::vector<BYTE> buf;
  if (!negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) { return GetFormW(printer, mode->dmFormName, 1, b, cb, need); })) {
    *error = "form " + name + ": " + spooler_error_text(last_error());
    return false;
  }
  const auto* form = reinterpret_cast<const FORM_INFO_1W*>(buf.data());
  // Form sizes are in thousandths of a mm and device modes in tenths, so this divides by 100 and
  // rounds to the nearest: 101650 becomes 1017, 101649 becomes 1016.
  const long width = (static_cast<long>(form->Size.cx) + 50) / 100;
  const long length = (static_cast<long>(form->Size.cy) + 50) / 100;
  // The result has to fit a SHORT, whose largest value is 0x7FFF; a size under 50 thousandths
  // rounds to 0 and is refused too.
  if (width < 1 || length < 1 || width > 0x7FFF || length > 0x7FFF) {
    *error = "form " + name + ": its size (" + std::to_string(form->Size.cx) + " x " + std::to_string(form->Size.cy) +
             " thousandths of a mm) is no label size";
    return false;
  }
  mode->dmPaperSize = DMPAPER_USER;
  mode->dmPaperWidth = static_cast<SHORT>(width);
  mode->dmPaperLength = static_cast<SHORT>(length);
  mode->dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
  return true;
}

// Submits `data` as one RAW job with `devmode`; its id, or 0.
DWORD submit(const std::u16string& printer, std::vector<std::uint8_t>& devmode, const std::u16string& document,
             const std::string& data, std::string* error) {
  PrinterHandle handle;
  if (!handle.open(printer, reinterpret_cast<DEVMODEW*>(devmode.data()))) {
    *error = "printer " + utf16_to_utf8(printer) + ": " + spooler_error_text(last_error());
    return 0;
  }
  std::u16string doc = document, type = u"RAW";
  DOC_INFO_1W info{doc.data(), nullptr, type.data()};
  const DWORD id = StartDocPrinterW(handle.get(), 1, reinterpret_cast<LPBYTE>(&info));
  if (!id) {
    *error = "the job was not started: " + spooler_error_text(last_error());
    return 0;
  }
  constexpr std::size_t kPiece = 64 * 1024;
  for (std::size_t off = 0; off < data.size();) {
    const DWORD n = static_cast<DWORD>(std::min(kPiece, data.size() - off));
    DWORD written = 0;
    // WritePrinter may take fewer bytes than offered, so the loop advances by written. Zero bytes
    // counts as failure, or the loop would never end.
    if (!WritePrinter(handle.get(), data.data() + off, n, &written) || written == 0) {
      *error = "the job was not written: " + spooler_error_text(last_error());
      // The message is built before the abort, because AbortPrinter can replace the last error.
      AbortPrinter(handle.get());
      return 0;
    }
    off += written;
  }
  if (!EndDocPrinter(handle.get())) {
    *error = "the job was not queued: " + spooler_error_text(last_error());
    AbortPrinter(handle.get());
    return 0;
  }
  return id;
}

}  // namespace

std::string blank_label_warning(const std::string& image_path) {
  return image_path + ": no dot of the image is darker than the middle grey: the label is blank";
}

std::optional<DriverFiles> read_driver_files(const std::u16string& driver, std::string* error) {
  // The name becomes part of a registry key path below, so only a single path component is
  // accepted.
  if (!is_single_component(driver)) {
    *error = "driver \"" + utf16_to_utf8(driver) + "\": not a driver name";
    return std::nullopt;
  }
  const std::u16string key = std::u16string(kPrinterDriversKey) + driver;
  DriverFiles files;
  for (auto [value, path] : {std::pair{kDriverDataFileValue, &files.description},
                             std::pair{kDriverPluginFileValue, &files.plugin}}) {
    auto text = reg_get_string(HKEY_LOCAL_MACHINE, key, value);
    if (!text || text->empty()) {
      *error = "driver " + utf16_to_utf8(driver) + ": its record has no " + utf16_to_utf8(value);
      return std::nullopt;
    }
    *path = to_native_path(expand_environment(std::u16string_view(*text)));
  }
  return files;
}

DWORD print_label_image(const std::u16string& printer, const std::string& image_path, const std::u16string& document,
                        std::string* error, const DEVMODEW* settings, std::string* warning) {
  std::string scratch;
  // From here on error can be written and extended with a prefix without a null check.
  if (!error) error = &scratch;
  const std::string printer_name = utf16_to_utf8(printer);

  // The printer's record: its driver and default settings.
  JobDevmode mode{blank_devmode(), {}};
  std::u16string driver;
  {
    // This block closes the first handle before submit opens another with the finished device
    // mode.
    PrinterHandle handle;
    std::vector<BYTE> buf;
    if (!handle.open(printer, nullptr) ||
        !negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) { return GetPrinterW(handle.get(), 2, b, cb, need); })) {
      *error = "printer " + printer_name + ": " + spooler_error_text(last_error());
      return 0;
    }
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    driver = info->pDriverName ? info->pDriverName : u"";
    if (info->pDevMode) {
      // The packed record keeps the whole device mode behind it.
      const auto* start = reinterpret_cast<const BYTE*>(info->pDevMode);
      // Counts the bytes from the device mode to the end of the buffer, the limit handed to
      // split_devmode.
      const std::size_t available = static_cast<std::size_t>(buf.data() + buf.size() - start);
      auto given = split_devmode(start, available, error);
      if (!given) {
        *error = "printer " + printer_name + ": " + *error;
        return 0;
      }
      mode = std::move(*given);
    }
    // The caller's settings go in before the form is looked up, so the lookup sees the merged form
    // name. plan_page refuses a form name without a size.
    if (settings) apply_job_settings(&mode.devmode, *settings);
    if ((mode.devmode.dmFields & DM_FORMNAME) && mode.devmode.dmFormName[0] &&
        !apply_form(handle.get(), &mode.devmode, error)) {
      return 0;
    }
  }
  // One unit is kept for the terminator: CCHDEVICENAME is 32, so longer printer names are cut to
  // 31 units.
  const std::u16string device = printer.substr(0, CCHDEVICENAME - 1);
  std::fill(std::begin(mode.devmode.dmDeviceName), std::end(mode.devmode.dmDeviceName), u'\0');
  std::copy(device.begin(), device.end(), mode.devmode.dmDeviceName);

  auto files = read_driver_files(driver, error);
  if (!files) return 0;
  auto description = load_printer_description(files->description, error);
  if (!description) {
    *error = files->description + ": " + *error;
    return 0;
  }
  auto page = plan_page(*description, mode.devmode, error);
  if (!page) {
    *error = "printer " + printer_name + ": " + *error;
    return 0;
  }
  // The limit is the largest label the printer takes, not the label size chosen for this job.
  auto image = read_label_image(image_path, {page->max_width, page->max_length}, error, job_halftone(mode.devmode));
  if (!image) {
    *error = image_path + ": " + *error;
    return 0;
  }
  if (warning && image->blank()) {
    *warning = blank_label_warning(image_path);
  }
  RenderJob job;
  job.plugin_path = files->plugin;
  job.devmode = mode.devmode;
  if (!mode.private_block.empty()) job.private_block = mode.private_block;
  // render_label gets the private block by address, so join_devmode has to come after it to pack
  // the block as rendering left it.
  auto markup = render_label(*description, job, *image, error, &mode.private_block);
  if (!markup) {
    *error = image_path + ": " + *error;
    return 0;
  }
  std::vector<std::uint8_t> devmode = join_devmode(mode);
  return submit(printer, devmode, document, *markup, error);
}

}  // namespace platform
