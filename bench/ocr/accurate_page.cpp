// accurate_page PAGE-IMAGE [--places] [--detector-pixels N]
// Reads the first page of an image with the accurate recogniser (PP-OCR
// networks from $PIXDOC_PPOCR_DIR or /usr/share/pixdoc/ppocr, one compute
// thread) and prints its lines' text on standard output, one line each;
// with --places, each line's box and each character's centre as well.
// --detector-pixels sets the most pixels the page is scaled to for detection.
// Standard error gets one line: lines, characters, seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/imaging/pix_ptr.h"
#include "platform/ppocr/pix_page.h"
#include "platform/ppocr/ppocr_engine.h"

int main(int argc, char** argv) {
  bool places = false;
  pixdoc::ppocr::EngineSettings settings;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--places") == 0) {
      places = true;
    } else if (std::strcmp(argv[i], "--detector-pixels") == 0 && i + 1 < argc) {
      settings.detectorMaxPixels = std::atoi(argv[++i]);
    } else {
      argc = 0;
    }
  }
  if (argc < 2 || settings.detectorMaxPixels < 1024) {
    std::fprintf(stderr, "usage: accurate_page PAGE-IMAGE [--places] [--detector-pixels N]\n");
    return 2;
  }
  try {
    pixdoc::ppocr::SetComputeThreads(1);
    const auto start = std::chrono::steady_clock::now();
    pixdoc::ppocr::PpocrEngine engine(pixdoc::ppocr::DefaultModelFolder(), settings);
    pixdoc::imaging::PixPtr pix(pixRead(argv[1]));
    if (!pix) {
      std::fprintf(stderr, "accurate_page: %s: not an image Leptonica reads\n", argv[1]);
      return 1;
    }
    const pixdoc::ppocr::PixPage page(pix.get());
    pix.reset();  // the engine reads the page's own copy
    const auto lines = engine.Read(page.View());
    std::size_t characters = 0;
    for (const auto& line : lines) {
      characters += line.characters.size();
      if (places) {
        std::printf("%s %.2f [", line.vertical ? "V" : "H", static_cast<double>(line.confidence));
        for (const auto& corner : line.box) {
          std::printf(" %.0f,%.0f", static_cast<double>(corner.x), static_cast<double>(corner.y));
        }
        std::printf(" ] %s\n", line.text.c_str());
        for (const auto& character : line.characters) {
          std::printf("  %s %.0f,%.0f %.3f %.2f\n", character.text.c_str(), static_cast<double>(character.centre.x),
                      static_cast<double>(character.centre.y), static_cast<double>(character.along),
                      static_cast<double>(character.confidence));
        }
      } else {
        std::printf("%s\n", line.text.c_str());
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%zu lines, %zu characters, %.2f s\n", lines.size(), characters, seconds);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "accurate_page: %s\n", e.what());
    return 1;
  }
}
