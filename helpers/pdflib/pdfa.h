// Archive-grade output (PDF/A): the conformance level a document is written
// to, and the parts such a document carries beyond a plain one: the output
// intent with its ICC profile and the XMP metadata that restates the
// document information.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "helpers/pdflib/image_file.h"
#include "helpers/pdflib/pdf_writer.h"

namespace pdflib {

enum class PdfALevel { kNone, k1b, k2b, k2u };

// "PDF/A-1b", "PDF/A-2b", "PDF/A-2u" (any case); raises Failure otherwise.
PdfALevel ParsePdfALevel(const std::string& text);

inline bool IsPdfA1(PdfALevel level) { return level == PdfALevel::k1b; }

// An ICC profile as the output intent embeds it.
struct IccProfile {
  std::string data;
  int components = 0;       // 1 grey, 3 RGB, 4 CMYK
  std::string description;  // the profile's own name, or "Custom"
};

// Reads and checks the profile at `path` (header, size, colour space, class,
// and a version PDF/A-1 can carry when `level` is PDF/A-1); raises Failure
// saying what is wrong.
IccProfile ReadIccProfile(const std::string& path, PdfALevel level);

// The XMP packet: the PDF/A identification and every document information
// entry restated (Title, Author, Subject, Keywords, Creator and the
// creation date). Raises Failure for text XML cannot carry.
std::string XmpPacket(PdfALevel level,
                      const std::vector<std::pair<std::string, std::string>>& info,
                      const std::string& pdfDate);

// Writes the profile, the output intent and the metadata stream; returns
// the catalog entries that name them.
std::string WritePdfAParts(Writer& out, PdfALevel level, const IccProfile& profile,
                           const std::vector<std::pair<std::string, std::string>>& info,
                           const std::string& pdfDate);

// JPEG 2000 data as PDF/A-2 admits it (1, 3 or 4 channels of one bit depth,
// a single usable colour specification); raises Failure naming the rule a
// file breaks. PDF/A-1 admits no JPEG 2000 at all.
void CheckJpeg2000ForPdfA(ImageFile& file, PdfALevel level);

}  // namespace pdflib
