// Rendering a label through the driver stand-in and libdotforge.so: the largest
// Lumo label (168 x 1000 mm at 8 dots per mm) with a dot pattern on every line, and
// the plug-in's hex text for one line alone.
#include <benchmark/benchmark.h>

#include "platform/label_bitmap.h"
#include "platform/printer_description.h"
#include "platform/unidrv_render.h"

namespace {

platform::LabelBitmap patterned(std::size_t width, std::size_t height) {
  platform::LabelBitmap image(width, height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      if ((x * 7 + y * 3) % 5 < 2) image.set_black(x, y);
    }
  }
  return image;
}

void render(benchmark::State& state, std::size_t width, std::size_t height) {
  std::string error;
  auto description = platform::load_printer_description(LUMO_DESCRIPTION, &error);
  if (!description) {
    state.SkipWithError(error.c_str());
    return;
  }
  const platform::LabelBitmap image = patterned(width, height);
  platform::RenderJob job;
  job.plugin_path = DOTFORGE_MODULE;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto markup = platform::render_label(*description, job, image, &error);
    if (!markup) {
      state.SkipWithError(error.c_str());
      return;
    }
    bytes = markup->size();
    benchmark::DoNotOptimize(markup->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * height), benchmark::Counter::kIsRate);
}

void BM_RenderLargestLabel(benchmark::State& state) { render(state, 1336, 7953); }
void BM_Render408By300(benchmark::State& state) { render(state, 408, 300); }

}  // namespace

BENCHMARK(BM_RenderLargestLabel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render408By300)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
