// sample-label: draws the label picture the main job prints.
//
//   sample-label [--size WIDTHxHEIGHT] [--code TEXT] --out FILE [LINE ...]
//
// Lines default to "ORVANTA LUMO 80" and "SAMPLE LABEL", the code to
// "LUMO-0001", the size to 448 x 208 dots (56 x 26 mm on a printhead of 8 dots a
// mm). Exit code 0 when the file is written, 1 when the label cannot be drawn or
// written, 2 for a wrong command line.
#include <cstdio>
#include <string>
#include <vector>

#include "sample_label.h"

namespace {

int usage(const char* why) {
  std::fprintf(stderr, "sample-label: %s\nusage: sample-label [--size WIDTHxHEIGHT] [--code TEXT] --out FILE [LINE ...]\n",
               why);
  return 2;
}

bool parseSize(const std::string& text, unsigned* width, unsigned* height) {
  unsigned w = 0, h = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &tail) != 2) return false;
  if (w < 64 || h < 64 || w > 4096 || h > 16384) return false;
  *width = w;
  *height = h;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  samplelabel::LabelText text{{}, "LUMO-0001"};
  unsigned width = 448, height = 208;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--out" && hasValue) {
      out = argv[++i];
    } else if (arg == "--code" && hasValue) {
      text.code = argv[++i];
    } else if (arg == "--size" && hasValue) {
      if (!parseSize(argv[++i], &width, &height)) return usage("the size is WIDTHxHEIGHT, 64 to 4096 x 64 to 16384 dots");
    } else if (arg.rfind("--", 0) == 0) {
      return usage(("unknown option or missing value: " + arg).c_str());
    } else {
      text.lines.push_back(arg);
    }
  }
  if (out.empty()) return usage("no --out file");
  if (text.lines.empty()) text.lines = {"ORVANTA LUMO 80", "SAMPLE LABEL"};

  std::string error;
  const auto picture = samplelabel::DrawSampleLabel(text, width, height, &error);
  if (!picture || !samplelabel::WritePng(*picture, out, &error)) {
    std::fprintf(stderr, "sample-label: %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
