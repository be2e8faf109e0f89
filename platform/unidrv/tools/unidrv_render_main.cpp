// unidrv-render: renders a label image into the spool stream of a print job through
// a rendering plug-in, as the printer driver would (see ../README.md).
//
//   unidrv-render [--copies N] [--form NAME] [--dither none|diffusion] <printer> <file> <document>
//       the spooler's render program: prints the image on the printer with the
//       printer's settings (the options change them for this job, as a print
//       dialog would) and driver files, submits the job and prints "job <id>".
//   unidrv-render --description FILE --plugin FILE [options] IMAGE
//       renders the stream alone, into a file or onto standard output.
//
// Exit codes: 0 done; 1 the job could not be rendered or submitted (bad image, bad
// settings, plug-in failure; nothing is written or queued); 2 wrong command line.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "platform/files.h"
#include "platform/job_devmode.h"
#include "platform/label_job.h"
#include "platform/label_image_reader.h"
#include "platform/render_arguments.h"
#include "platform/text.h"

namespace {

constexpr char kUsage[] =
    "usage: unidrv-render [--copies N] [--form NAME] [--dither none|diffusion] PRINTER FILE DOCUMENT\n"
    "       unidrv-render --description FILE --plugin FILE [--output FILE] [--form NAME]\n"
    "                     [--paper WIDTHxLENGTH] [--copies N] [--dpi N] [--dither none|diffusion]\n"
    "                     [--private HEX] IMAGE\n";

int failed(const std::string& what, const std::string& why) {
  std::cerr << "unidrv-render: " << what << ": " << why << "\n";
  return 1;
}

// Writes the stream next to its destination and renames it into place, so a reader
// never sees half a job and a failure leaves no file behind.
bool write_output(const std::string& path, const std::string& data) {
  if (path.empty() || path == "-") {
    std::cout.write(data.data(), static_cast<std::streamsize>(data.size()));
    std::cout.flush();
    return static_cast<bool>(std::cout);
  }
  const std::string native = platform::to_native_path(path);
  const std::string temp = native + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), native.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// The spooler's contract: three words, none an option, after the job's own
// settings (options of the print dialog, each with its value).
bool is_spooler_call(const std::vector<std::string>& args) {
  if (args.size() < 3 || args.size() % 2 == 0) return false;
  const std::size_t words = args.size() - 3;
  for (std::size_t i = 0; i < words; i += 2) {
    if (args[i] != "--copies" && args[i] != "--form" && args[i] != "--dither") return false;
  }
  return std::none_of(args.end() - 3, args.end(), [](const std::string& a) { return a.empty() || a[0] == '-'; });
}

int print_for_spooler(const std::vector<std::string>& args) {
  std::string error;
  DEVMODEW settings = platform::blank_devmode();
  settings.dmFields = 0;
  const std::size_t words = args.size() - 3;
  for (std::size_t i = 0; i < words; i += 2) {
    if (platform::parse_job_setting(args[i], args[i + 1], &settings, &error) != platform::JobSetting::kSet) {
      std::cerr << "unidrv-render: " << error << "\n";
      return 2;
    }
  }
  std::string warning;
  const DWORD id = platform::print_label_image(platform::utf8_to_utf16(args[words]), args[words + 1],
                                               platform::utf8_to_utf16(args[words + 2]), &error, &settings, &warning);
  if (!warning.empty()) std::cerr << "unidrv-render: warning: " << warning << "\n";
  if (!id) {
    std::cerr << "unidrv-render: " << error << "\n";
    return 1;
  }
  std::cout << "job " << id << "\n";
  std::cout.flush();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (is_spooler_call(words)) return print_for_spooler(words);
  std::string error;
  auto args = platform::parse_render_arguments(words, &error);
  if (!args) {
    std::cerr << "unidrv-render: " << error << "\n" << kUsage;
    return 2;
  }
  auto description = platform::load_printer_description(args->description, &error);
  if (!description) return failed(args->description, error);
  auto page = platform::plan_page(*description, args->job.devmode, &error);
  if (!page) return failed("job settings", error);
  auto image = platform::read_label_image(args->image, {page->max_width, page->max_length}, &error,
                                         platform::job_halftone(args->job.devmode));
  if (!image) return failed(args->image, error);
  if (image->blank()) {
    std::cerr << "unidrv-render: warning: " << platform::blank_label_warning(args->image) << "\n";
  }
  auto spool = platform::render_label(*description, args->job, *image, &error);
  if (!spool) return failed(args->image, error);
  if (!write_output(args->output, *spool)) return failed(args->output, "cannot be written");
  return 0;
}
