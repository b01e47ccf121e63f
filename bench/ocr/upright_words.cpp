// upright_words PAGE...
// Recognises each page in-process (English, the page's own pixels), as a
// two-layer run recognises a page as it stands, and prints what its words
// say of its orientation: the words of three letters or more, the share of
// them wider than tall, their median confidence, and whether the page is
// settled upright by them (ocr::ReadsUpright).
#include <leptonica/allheaders.h>

#include <cstdio>
#include <exception>
#include <string>

#include "platform/imaging/pix_ptr.h"
#include "src/ocr/layout/layout_document.h"
#include "src/ocr/page/page_orientation.h"
#include "src/ocr/page/recognizer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: upright_words PAGE...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    try {
      const pixdoc::imaging::PixPtr page(pixRead(argv[i]));
      if (!page) throw std::runtime_error("cannot read the page");
      pixdoc::ocr::RecognizeOptions options;
      options.bitmap = page.get();
      options.languageIndex = 2;  // English
      pixdoc::ocr::LayoutDocument words;
      std::string text;
      (void)pixdoc::ocr::RecognizePage(options, text, &words);
      const pixdoc::ocr::UprightEvidence evidence = pixdoc::ocr::UprightEvidenceOf(words);
      std::printf("%s %d %.2f %d %s\n", argv[i], evidence.words,
                  evidence.words > 0 ? static_cast<double>(evidence.wideWords) / evidence.words
                                     : 0.0,
                  evidence.medianConfidence,
                  pixdoc::ocr::ReadsUpright(words) ? "upright" : "-");
    } catch (const std::exception& e) {
      std::printf("%s error %s\n", argv[i], e.what());
    }
  }
  return 0;
}
