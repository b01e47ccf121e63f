// What PDF/A-2 asks of JPEG 2000 data: 1, 3 or 4 colour channels of one
// bit depth from 1 to 38, and a colour specification a reader can use
// alone (method 1, 2 or 3, no CIEJab, and when there are several, exactly
// one marked as the first choice).
#include <cstring>
#include <string>
#include <vector>

#include "helpers/pdflib/pdf_failure.h"
#include "helpers/pdflib/pdfa.h"

namespace pdflib {
namespace {

// Gathered from the boxes and the codestream, then judged by CheckJpeg2000ForPdfA. A channel count
// from an 'ihdr' box takes precedence over the codestream's component count.
struct JpxFacts {
  int channels = 0;
  std::vector<int> depths;  // bits per channel
  int colourSpecs = 0, firstChoice = 0;
  std::string badSpec;  // why a colour specification is unusable
};

// Compared as a whole against the first 12 bytes of any file that does not start with a codestream
// marker.
constexpr unsigned char kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};

// Expects the start-of-codestream marker followed by SIZ. The component count is at byte 40, and
// each component's 3 bytes follow from byte 42, the first holding its depth less one in the low 7
// bits: 0x07 gives 8 bits.
void ReadCodestream(ImageFile& file, uint64_t at, JpxFacts& facts) {
  unsigned char s[42];
  if (!file.ReadAt(at, s, sizeof s) || Be16(s) != 0xFF4F || Be16(s + 2) != 0xFF51) {
    file.Damaged("no codestream size marker");
  }
  const int count = static_cast<int>(Be16(s + 40));
  if (count < 1 || count > 16384) file.Damaged("component count out of range");
  // Keeps a channel count an 'ihdr' box already gave; depths are cleared so they all come from
  // this one codestream.
  facts.channels = facts.channels == 0 ? count : facts.channels;
  facts.depths.clear();
  for (int i = 0; i < count; ++i) {
    unsigned char c[3];
    if (!file.ReadAt(at + 42 + 3 * uint64_t(i), c, 3)) file.Damaged("size marker cut off");
    facts.depths.push_back((c[0] & 0x7F) + 1);
  }
}

void Walk(ImageFile& file, uint64_t at, uint64_t end, JpxFacts& facts, int depth) {
  while (at + 8 <= end) {
    const Jp2Box box = ReadJp2Box(file, at, end);
    const std::string& type = box.type;
    const uint64_t body = box.body, size = box.size;
    // Only the top level is searched for 'jp2h' and 'jp2c', while 'ihdr' and 'colr' count at
    // whatever depth Walk meets them.
    if (type == "jp2h" && depth == 0) {
      Walk(file, body, body + size, facts, 1);
    } else if (type == "ihdr" && size >= 14) {
      unsigned char d[14];
      if (!file.ReadAt(body, d, 14)) file.Damaged("image header cut off");
      facts.channels = static_cast<int>(Be16(d + 8));
    } else if (type == "colr" && size >= 3) {
      unsigned char d[7] = {};
      // Reads method, precedence and approximation, plus the 4-byte colour space number when the
      // box is long enough; bytes not read stay zero.
      if (!file.ReadAt(body, d, size >= 7 ? 7 : 3)) file.Damaged("colour box cut off");
      ++facts.colourSpecs;
      if (d[2] == 1) ++facts.firstChoice;
      const int method = d[0];
      if (method < 1 || method > 3) {
        facts.badSpec = "colour specification method " + std::to_string(method);
      } else if (method == 1 && size >= 7 && Be32(d + 3) == 19) {
        facts.badSpec = "the CIEJab colour space";
      }
    } else if (type == "jp2c" && depth == 0) {
      ReadCodestream(file, body, facts);
      // Boxes after the first top-level codestream are never read.
      return;
    }
    at = box.next;
  }
}

}  // namespace

void CheckJpeg2000ForPdfA(ImageFile& file, PdfALevel level) {
  const std::string where = "JPEG2000 file '" + file.Path() + "'";
  if (IsPdfA1(level)) {
    throw Failure(where + " cannot go into PDF/A-1, which admits no JPEG 2000 (PDF/A-2 does)");
  }
  JpxFacts facts;
  unsigned char start[12];
  if (!file.ReadAt(0, start, 4)) file.Damaged("file too short");
  // Four bytes decide the form. A bare codestream has no boxes, so it brings no colour
  // specification and passes those checks.
  if (Be16(start) == 0xFF4F) {
    ReadCodestream(file, 0, facts);
  } else {
    if (!file.ReadAt(0, start, 12) || std::memcmp(start, kJp2Signature, 12) != 0) {
      file.Damaged("neither a JP2 signature nor a codestream start");
    }
    Walk(file, 12, file.Size(), facts, 0);
  }
  const std::string rule = " for PDF/A: ";
  if (facts.channels != 1 && facts.channels != 3 && facts.channels != 4) {
    throw Failure(where + " is not fit" + rule + std::to_string(facts.channels) +
                  " colour channels (1, 3 or 4 allowed)");
  }
  for (int d : facts.depths) {
    if (d != facts.depths.front()) {
      throw Failure(where + " is not fit" + rule + "its channels differ in bit depth");
    }
  }
  if (!facts.badSpec.empty()) throw Failure(where + " is not fit" + rule + facts.badSpec);
  // A single specification passes unmarked, while two or more need exactly one with the
  // first-choice mark.
  if (facts.colourSpecs > 1 && facts.firstChoice != 1) {
    throw Failure(where + " is not fit" + rule + std::to_string(facts.colourSpecs) +
                  " colour specifications without exactly one marked as the first choice");
  }
}

}  // namespace pdflib
