// orientation_page LANGUAGE-ID PAGE...
// For each page (any image Leptonica reads): the engine's orientation
// reading, the turn the converter takes from it, and the milliseconds of the
// orientation reading and of the recognition of the page as it is (the
// orientation model is loaded before the first page, as a run loads it once
// per process). One line per page on standard output:
//   PAGE judged turn confidence script script-confidence decided osd_ms ocr_ms
// LANGUAGE-ID 0 skips the recognition (ocr_ms 0).
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "imaging/pix_ptr.h"
#include "ocr/page_orientation.h"
#include "ocrengine/ocr_document.h"
#include "ocrengine/orientation_reader.h"
#include "ocrengine/tess_api.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: orientation_page LANGUAGE-ID PAGE...\n");
    return 2;
  }
  try {
    const int language = std::stoi(argv[1]);
    pixdoc::ocrengine::TessApi engine;
    for (int i = 2; i < argc; ++i) {
      pixdoc::imaging::PixPtr page(pixRead(argv[i]));
      if (!page) throw std::runtime_error(std::string("cannot read ") + argv[i]);
      if (i == 2) (void)pixdoc::ocrengine::ReadOrientation(page.get());  // loads the model
      auto start = Clock::now();
      const auto reading = pixdoc::ocrengine::ReadOrientation(page.get());
      const double osdMs = MillisecondsSince(start);
      const int decided = pixdoc::ocr::UprightTurnOf(reading);
      double ocrMs = 0;
      if (language != 0) {
        pixdoc::ocrengine::OcrImage image(pixdoc::imaging::PixPtr(pixClone(page.get())), engine);
        if (i == 2) (void)image.Ocr(language);  // loads the model
        start = Clock::now();
        (void)image.Ocr(language);
        ocrMs = MillisecondsSince(start);
      }
      std::printf("%s %d %d %.2f %s %.2f %d %.0f %.0f\n", argv[i], reading.judged ? 1 : 0,
                  reading.uprightTurn, reading.confidence,
                  reading.script.empty() ? "-" : reading.script.c_str(),
                  reading.scriptConfidence, decided, osdMs, ocrMs);
      std::fflush(stdout);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orientation_page: %s\n", e.what());
    return 1;
  }
}
