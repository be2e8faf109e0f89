// unidrv-render: renders a label image into the spool stream of a print job through
// a rendering plug-in, as the printer driver would (see ../README.md).
//
// Exit codes: 0 the stream was written; 1 the job could not be rendered (bad image,
// bad settings, plug-in failure; nothing is written); 2 wrong command line.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "platform/files.h"
#include "platform/label_image_reader.h"
#include "platform/render_arguments.h"

namespace {

constexpr char kUsage[] =
    "usage: unidrv-render --description FILE --plugin FILE [--output FILE] [--form NAME]\n"
    "                     [--paper WIDTHxLENGTH] [--copies N] [--dpi N] [--private HEX] IMAGE\n";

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

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto args = platform::parse_render_arguments(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!args) {
    std::cerr << "unidrv-render: " << error << "\n" << kUsage;
    return 2;
  }
  auto description = platform::load_printer_description(args->description, &error);
  if (!description) return failed(args->description, error);
  auto page = platform::plan_page(*description, args->job.devmode, &error);
  if (!page) return failed("job settings", error);
  auto image = platform::read_label_image(args->image, {page->max_width, page->max_length}, &error);
  if (!image) return failed(args->image, error);
  auto spool = platform::render_label(*description, args->job, *image, &error);
  if (!spool) return failed(args->image, error);
  if (!write_output(args->output, *spool)) return failed(args->output, "cannot be written");
  return 0;
}
