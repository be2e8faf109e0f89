/*
 * Renders a label bitmap into the printer's command stream. The page plan fixes label size, limits
 * and scale, and the image is checked against them before the plug-in starts. Commands and dot
 * lines then go to the host in print order, with the dots passing through the plug-in's
 * filter_line, and the collected spool is the result.
 */
#include "platform/unidrv_render.h"

#include <algorithm>
#include <map>

#include "oem_plugin_host.h"

namespace platform {

std::optional<std::string> render_label(const PrinterDescription& description, const RenderJob& job,
                                        const LabelBitmap& image, std::string* error,
                                        std::vector<std::uint8_t>* private_settings) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  auto page = plan_page(description, job.devmode, error);
  if (!page) return std::nullopt;
  // A zero label_width means the settings name no label, so the image's own size stands in for it.
  const std::size_t width = page->label_width ? page->label_width : image.width();
  const std::size_t length = page->label_width ? page->label_length : image.height();
  if (image.width() > page->max_width || image.height() > page->max_length) {
    return fail("the image is " + std::to_string(image.width()) + " x " + std::to_string(image.height()) +
                " dots, larger than the largest label (" + std::to_string(page->max_width) + " x " +
                std::to_string(page->max_length) + " dots)");
  }
  // Without a chosen label this cannot fail, which is why the printer's maximum is tested
  // separately above.
  if (image.width() > width || image.height() > length) {
    return fail("the image is " + std::to_string(image.width()) + " x " + std::to_string(image.height()) +
                " dots, larger than the label (" + std::to_string(width) + " x " + std::to_string(length) + " dots)");
  }

  unidrv::OemPluginHost host;
  if (!host.start(job.plugin_path, job.devmode, job.private_block, error)) return std::nullopt;

  const int scale = page->scale;
  std::map<std::string, std::string> values{
      {"MasterUnits", std::to_string(description.master_units)},
      {"Resolution", std::to_string(page->resolution.resolution)},
      {"Dpi", std::to_string(page->resolution.dpi)},
      {"Copies", std::to_string(page->copies)},
      {"PaperWidth", std::to_string(width * scale)},
      {"PaperLength", std::to_string(length * scale)}};
  host.write(expand_command(description.job_start, values));
  host.write(expand_command(description.page_start, values));

  const bool can_move = !description.y_move_absolute.empty();
  // Ends as one past the last line with a dot; a blank image gives 0 and sends no blocks.
  std::size_t last = image.height();
  while (last > 0 && image.row_blank(last - 1)) --last;  // lines below the last dot are never sent
  // Rounded up to whole bytes: 414 dots take 52.
  std::vector<std::uint8_t> line((width + 7) / 8);
  std::size_t position = 0;  // the line the printer's cursor stands at
  for (std::size_t y = 0; y < last; ++y) {
    // Without a move command blank lines must be sent as zeros, or later lines would print too
    // high.
    if (can_move && image.row_blank(y)) continue;
    // True after skipped lines: with ten blank lines on top and scale 3, the first move has Y =
    // 30.
    if (y != position) {
      values["Y"] = std::to_string(y * scale);
      host.write(expand_command(description.y_move_absolute, values));
    }
    // Zeros fill the part of the label to the right of a narrower image.
    std::fill(line.begin(), line.end(), 0);
    std::copy_n(image.row(y), image.stride(), line.begin());
    host.write(description.block_start);
    if (!host.filter_line(line.data(), line.size())) return fail("the plug-in did not write line " + std::to_string(y));
    host.write(description.block_end);
    position = y + 1;
  }
  host.write(expand_command(description.page_end, values));
  host.write(expand_command(description.job_end, values));
  if (private_settings) *private_settings = host.private_settings();
  return host.take_spool();
}

}  // namespace platform
