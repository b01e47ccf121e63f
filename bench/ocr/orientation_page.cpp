// orientation_page LANGUAGE-ID PAGE...
// For each page (any image Leptonica reads): the engine's full orientation
// reading, the turn the converter decides on, and the processor
// milliseconds of the thread for the orientation reading and for the
// recognition of the page as it is (the models are loaded before the first
// page, as a run loads the orientation model once per process). Processor
// time, not elapsed time: the ratio stays meaningful on a busy machine. One line per page on standard output:
//   PAGE judged turn confidence script script-confidence decided osd_ms ocr_ms
//        quick-judged quick-turn quick-confidence
// (the last three: the quick reading the converter starts with).
// LANGUAGE-ID 0 skips the recognition (ocr_ms 0).
#include <time.h>

#include <cstdio>
#include <exception>
#include <string>

#include "platform/imaging/pix_ptr.h"
#include "platform/ocrengine/ocr_document.h"
#include "platform/ocrengine/orientation_reader.h"
#include "platform/ocrengine/tess_api.h"
#include "src/ocr/page/page_orientation.h"

namespace {

double ThreadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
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
      const auto reading = pixdoc::ocrengine::ReadOrientation(page.get());
      const auto quick = pixdoc::ocrengine::ReadOrientation(
          page.get(), pixdoc::ocr::QuickReadingEffort(page.get()));
      // What a conversion spends: the quick reading, and the full one when
      // the quick reading is not sure the page is upright.
      const double start = ThreadMilliseconds();
      const int decided = pixdoc::ocr::PageUprightTurn(page.get());
      const double osdMs = ThreadMilliseconds() - start;
      double ocrMs = 0;
      if (language != 0) {
        pixdoc::ocrengine::OcrImage image(pixdoc::imaging::PixPtr(pixClone(page.get())), engine);
        if (i == 2) (void)image.Ocr(language);  // loads the model
        const double ocrStart = ThreadMilliseconds();
        (void)image.Ocr(language);
        ocrMs = ThreadMilliseconds() - ocrStart;
      }
      std::printf("%s %d %d %.2f %s %.2f %d %.0f %.0f %d %d %.2f\n", argv[i],
                  reading.judged ? 1 : 0, reading.uprightTurn, reading.confidence,
                  reading.script.empty() ? "-" : reading.script.c_str(),
                  reading.scriptConfidence, decided, osdMs, ocrMs, quick.judged ? 1 : 0,
                  quick.uprightTurn, quick.confidence);
      std::fflush(stdout);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orientation_page: %s\n", e.what());
    return 1;
  }
}
