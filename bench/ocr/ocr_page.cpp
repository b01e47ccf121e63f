// ocr_page LANGUAGE-ID PAGE.tif [auto|block|fallback]
// Recognises the page with the engine layer and prints the layout text on
// standard output, as `tesseract PAGE out -l LANG` writes out.txt; standard
// error gets one line: characters, words, lines.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/ocr_document.h"

namespace {

pixdoc::ocrengine::Segmentation ParseSegmentation(const std::string& name) {
  using pixdoc::ocrengine::Segmentation;
  if (name == "auto") return Segmentation::Automatic;
  if (name == "block") return Segmentation::SingleBlock;
  if (name == "fallback") return Segmentation::AutomaticWithFallback;
  throw std::invalid_argument("segmentation is auto, block or fallback, not " + name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: ocr_page LANGUAGE-ID PAGE.tif [auto|block|fallback]\n");
    return 2;
  }
  try {
    const int language = std::stoi(argv[1]);
    const auto segmentation = ParseSegmentation(argc == 4 ? argv[3] : "fallback");
    auto document = pixdoc::ocrengine::OcrDocument::Create(argv[2]);
    auto& image = document.Image(0);
    const auto outcome = image.Ocr(language, segmentation);
    const auto& layout = image.Layout();
    std::fwrite(layout.text.data(), 1, layout.text.size(), stdout);
    const int lines = layout.words.empty() ? 0 : layout.words.back().regionId + 1;
    std::fprintf(stderr, "%s: %d characters, %zu words, %d lines\n",
                 outcome == pixdoc::ocrengine::OcrOutcome::Recognised ? "recognised"
                                                                      : "nothing recognisable",
                 layout.NumChars(), layout.words.size(), lines);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ocr_page: %s\n", e.what());
    return 1;
  }
}
