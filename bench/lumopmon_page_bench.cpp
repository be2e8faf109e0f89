// One 640 x 1600 dot label page as the driver writes it (job markup with one hex
// <block> per raster line), parsed in 4 KB pieces into a page image and compressed
// into image blocks, beside a plain copy of the same markup bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/lumo_compressor.h"
#include "image/lumo_page_image.h"
#include "markup/xml_parser.h"

namespace {

constexpr unsigned kWidth = 640;
constexpr unsigned kLines = 1600;
constexpr unsigned kScale = 3;  // master units 606 / 202 dpi
constexpr std::size_t kPiece = 4096;

// A label: white margins, black bars, a few grey (dithered) areas and text-like
// noise, with some blank rows that the driver leaves out.
std::string makeMarkup() {
  std::mt19937 rng(7);
  std::string doc = "<document masterunit=\"606\">\n<printhead res=\"80\" dpi=\"202\"/>\n<copies value=\"1\"/>\n<page>\n";
  static const char* hex = "0123456789abcdef";
  bool gap = false;
  for (unsigned y = 0; y < kLines; ++y) {
    if (y % 200 >= 180) {  // a blank band
      gap = true;
      continue;
    }
    if (gap) {
      doc += "<ymabs value=\"" + std::to_string(y * kScale) + "\"/>\n";
      gap = false;
    }
    doc += "<block>";
    for (unsigned x = 0; x < kWidth / 8; ++x) {
      std::uint8_t b;
      if (x < 4 || x >= kWidth / 8 - 4) {
        b = 0x00;
      } else if ((y / 40) % 3 == 0 && x < 30) {
        b = 0xFF;
      } else if ((y / 40) % 3 == 1 && x >= 50) {
        b = (y % 2) ? 0xAA : 0x55;
      } else {
        b = (rng() % 5 == 0) ? static_cast<std::uint8_t>(rng()) : 0x00;
      }
      doc.push_back(hex[b >> 4]);
      doc.push_back(hex[b & 15]);
    }
    doc += "</block>\n";
  }
  doc += "</page>\n</document>\n";
  return doc;
}

const std::string& markup() {
  static const std::string doc = makeMarkup();
  return doc;
}

// The part of the job handler that builds the page: text inside <block> is a line,
// </block> advances the line, <ymabs value> jumps.
class PageBuilder : public XMLHandler {
 public:
  std::unique_ptr<LumoPageImage> image;
  unsigned line = 0;
  bool inBlock = false;

  int startTag(std::string_view name, const AttributeTable& attributes, DataStream&) override {
    if (name == "page") {
      image = std::make_unique<LumoPageImage>(kWidth, 80, false, false);
      line = 0;
    } else if (name == "block") {
      inBlock = true;
    } else if (name == "ymabs") {
      if (auto v = attributes.get("value")) line = static_cast<unsigned>(std::stoul(*v)) / kScale;
    }
    return 0;
  }
  int endTag(std::string_view name, DataStream&) override {
    if (name == "block") {
      inBlock = false;
      ++line;
    }
    return 0;
  }
  int charData(const char* text, std::size_t length, DataStream&) override {
    if (inBlock && image) image->addPixelLine(line, text, length);
    return 0;
  }
};

void parsePage(PageBuilder& builder) {
  XMLParser parser;
  parser.setHandler(&builder);
  const std::string& doc = markup();
  for (std::size_t off = 0; off < doc.size(); off += kPiece) {
    std::size_t consumed = 0;
    parser.parse(doc.data() + off, std::min(kPiece, doc.size() - off), &consumed);
  }
}

void BM_ParsePage(benchmark::State& state) {
  for (auto _ : state) {
    PageBuilder builder;
    parsePage(builder);
    benchmark::DoNotOptimize(builder.image->entryCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * markup().size()));
}
BENCHMARK(BM_ParsePage)->Unit(benchmark::kMicrosecond);

void BM_CompressPage(benchmark::State& state) {
  PageBuilder builder;
  parsePage(builder);
  const LumoPageImage& image = *builder.image;
  std::size_t coded = 0;
  for (auto _ : state) {
    LumoPageImage list1(kWidth, 80, true, false), list2(kWidth, 80, true, false);
    LumoCompressor compressor(image);
    unsigned split = 0, partTwo = 0;
    compressor.compress(&list1, &list2, 900, 1, &split, &partTwo, 1);
    coded = 0;
    for (std::size_t i = 0; i < list1.entryCount(); ++i) coded += list1.entryLength(i);
    benchmark::DoNotOptimize(coded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.entryCount() * (kWidth / 8)));
  state.counters["coded_bytes"] = static_cast<double>(coded);
}
BENCHMARK(BM_CompressPage)->Unit(benchmark::kMicrosecond);

void BM_ParseAndCompressPage(benchmark::State& state) {
  for (auto _ : state) {
    PageBuilder builder;
    parsePage(builder);
    LumoPageImage list1(kWidth, 80, true, false), list2(kWidth, 80, true, false);
    LumoCompressor compressor(*builder.image);
    unsigned split = 0, partTwo = 0;
    compressor.compress(&list1, &list2, 900, 1, &split, &partTwo, 1);
    benchmark::DoNotOptimize(list1.entryCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * markup().size()));
}
BENCHMARK(BM_ParseAndCompressPage)->Unit(benchmark::kMicrosecond);

// The floor: copying the same markup bytes in the same pieces.
void BM_PlainCopyOfTheMarkup(benchmark::State& state) {
  const std::string& doc = markup();
  std::vector<char> out(doc.size());
  for (auto _ : state) {
    for (std::size_t off = 0; off < doc.size(); off += kPiece) {
      std::memcpy(out.data() + off, doc.data() + off, std::min(kPiece, doc.size() - off));
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_PlainCopyOfTheMarkup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
