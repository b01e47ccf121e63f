// A JBIG2 file travels as a JBIG2Decode stream holding one page's segments;
// the segments of page 0 (symbol dictionaries, tables) go into the
// JBIG2Globals stream. Segment data is copied byte for byte; only the page
// association in each header is rewritten to 1, the page number of an
// embedded stream.
#include <algorithm>
#include <cstring>
#include <vector>

#include "helpers/pdflib/image_file.h"
#include "helpers/pdflib/image_import.h"
#include "helpers/pdflib/pdf_failure.h"

namespace pdflib {
namespace {

constexpr unsigned char kJbig2Signature[8] = {0x97, 'J', 'B', '2', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int kPageInformation = 48;
constexpr int kEndOfPage = 49;
constexpr int kEndOfStripe = 50;
constexpr int kEndOfFile = 51;
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;

struct Segment {
  std::vector<unsigned char> header;
  size_t pageFieldAt = 0;  // offset of the page association within header
  bool pageField4 = false;
  int type = 0;
  uint32_t page = 0;
  uint64_t dataAt = 0;
  uint32_t dataLength = 0;
};

// Parses one segment header at `at`; returns its size in bytes.
size_t ParseSegmentHeader(ImageFile& file, uint64_t at, Segment& s) {
  unsigned char b[11];
  if (!file.ReadAt(at, b, 6)) file.Damaged("segment header cut off");
  const uint32_t number = Be32(b);
  const unsigned char flags = b[4];
  s.type = flags & 0x3F;
  s.pageField4 = (flags & 0x40) != 0;
  uint64_t pos = at + 5;
  uint64_t referred = b[5] >> 5;
  if (referred == 7) {
    if (!file.ReadAt(pos, b, 4)) file.Damaged("segment header cut off");
    referred = Be32(b) & 0x1FFFFFFF;
    pos += 4 + (referred + 8) / 8;
  } else {
    pos += 1;
  }
  const uint64_t refSize = number <= 256 ? 1 : (number <= 65536 ? 2 : 4);
  pos += referred * refSize;
  const size_t pageSize = s.pageField4 ? 4 : 1;
  s.pageFieldAt = static_cast<size_t>(pos - at);
  if (!file.ReadAt(pos, b, pageSize + 4)) file.Damaged("segment header cut off");
  s.page = s.pageField4 ? Be32(b) : b[0];
  s.dataLength = Be32(b + pageSize);
  pos += pageSize + 4;
  const size_t size = static_cast<size_t>(pos - at);
  if (size > 1 << 20) file.Damaged("segment header too large");
  s.header.resize(size);
  if (!file.ReadAt(at, s.header.data(), size)) file.Damaged("segment header cut off");
  return size;
}

constexpr int kImmediateGeneric = 38;
constexpr int kImmediateLosslessGeneric = 39;

// An immediate generic region in a sequential file may leave its length
// open; its data then ends with 00 00 (MMR) or FF AC (arithmetic coding)
// followed by the four-byte row count. The length found is written into
// the copied header.
void ResolveUnknownLength(ImageFile& file, Segment& s, uint64_t dataAt) {
  if (s.type != kImmediateGeneric && s.type != kImmediateLosslessGeneric) {
    file.Damaged("a segment other than a generic region has no length");
  }
  unsigned char flags = 0;
  if (!file.ReadAt(dataAt + 17, &flags, 1)) file.Damaged("region header cut off");
  const bool mmr = (flags & 1) != 0;
  const int templateId = (flags >> 1) & 3;
  const uint64_t codedAt = dataAt + 18 + (mmr ? 0 : (templateId == 0 ? 8 : 2));
  const unsigned char end0 = mmr ? 0x00 : 0xFF, end1 = mmr ? 0x00 : 0xAC;
  std::vector<unsigned char> window(1 << 16);
  uint64_t at = codedAt;
  while (at + 6 <= file.Size()) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(window.size(), file.Size() - at));
    if (!file.ReadAt(at, window.data(), n)) file.Damaged("region data cut off");
    for (size_t i = 0; i + 1 < n; ++i) {
      if (window[i] == end0 && window[i + 1] == end1) {
        const uint64_t end = at + i + 6;  // marker and row count
        if (end > file.Size()) file.Damaged("region data cut off");
        s.dataLength = static_cast<uint32_t>(end - dataAt);
        const size_t lengthAt = s.header.size() - 4;
        for (int k = 0; k < 4; ++k) {
          s.header[lengthAt + size_t(k)] =
              static_cast<unsigned char>(s.dataLength >> (24 - 8 * k));
        }
        return;
      }
    }
    if (n < 6) break;
    at += n - 1;  // a marker may straddle two windows
  }
  file.Damaged("region of open length has no end marker");
}

std::vector<Segment> ReadSegments(ImageFile& file) {
  unsigned char h[13];
  if (!file.ReadAt(0, h, 9) || std::memcmp(h, kJbig2Signature, 8) != 0) {
    file.Damaged("no JBIG2 file header");
  }
  const bool sequential = (h[8] & 1) != 0;
  const bool pagesKnown = (h[8] & 2) == 0;
  uint64_t at = 9 + (pagesKnown ? 4 : 0);
  std::vector<Segment> segments;
  if (sequential) {
    while (at < file.Size()) {
      Segment s;
      at += ParseSegmentHeader(file, at, s);
      s.dataAt = at;
      if (s.dataLength == kUnknownLength) ResolveUnknownLength(file, s, at);
      at += s.dataLength;
      if (at > file.Size()) file.Damaged("segment data runs past the end");
      const bool last = s.type == kEndOfFile;
      segments.push_back(std::move(s));
      if (last) break;
    }
  } else {
    // Random access: every header first (the last one ends the file), then
    // the data of each segment in the same order.
    for (;;) {
      if (at >= file.Size()) file.Damaged("segment headers run past the end");
      Segment s;
      at += ParseSegmentHeader(file, at, s);
      const bool last = s.type == kEndOfFile;
      segments.push_back(std::move(s));
      if (last) break;
    }
    for (Segment& s : segments) {
      if (s.dataLength == kUnknownLength) {
        file.Damaged("a segment of open length in a random-access file");
      }
      s.dataAt = at;
      at += s.dataLength;
      if (at > file.Size()) file.Damaged("segment data runs past the end");
    }
  }
  return segments;
}

uint64_t EmbeddedSize(const std::vector<const Segment*>& list) {
  uint64_t size = 0;
  for (const Segment* s : list) size += s->header.size() + s->dataLength;
  return size;
}

void WriteSegments(Writer& out, ImageFile& file, const std::vector<const Segment*>& list,
                   bool renumberPage) {
  for (const Segment* s : list) {
    std::vector<unsigned char> header = s->header;
    if (renumberPage) {
      unsigned char* field = header.data() + s->pageFieldAt;
      if (s->pageField4) {
        field[0] = field[1] = field[2] = 0;
        field[3] = 1;
      } else {
        field[0] = 1;
      }
    }
    out.WriteBytes(header.data(), header.size());
    out.CopyFrom(file.Fd(), s->dataAt, s->dataLength, file.Path());
  }
}

// The page of the first page information segment that names one: the
// page the image shows, its size and resolution as the file states them.
struct PageInformation {
  uint32_t page = 0;
  uint32_t width = 0, height = 0;  // height 0xFFFFFFFF: striped, not known yet
  uint32_t xres = 0, yres = 0;     // pixels per metre
};

PageInformation ReadPageInformation(ImageFile& file, const std::vector<Segment>& segments) {
  const Segment* info = nullptr;
  for (const Segment& s : segments) {
    if (s.type == kPageInformation && s.page != 0) {
      info = &s;
      break;
    }
  }
  if (info == nullptr) {
    throw Failure("JBIG2 file '" + file.Path() + "' contains no page");
  }
  unsigned char d[16];
  if (info->dataLength < 19 || !file.ReadAt(info->dataAt, d, 16)) {
    file.Damaged("page information too short");
  }
  return {info->page, Be32(d), Be32(d + 4), Be32(d + 8), Be32(d + 12)};
}

// The segments that go into the PDF, by stream: the page's own segments and
// the global ones (page 0). End-of-page and end-of-file segments stay out.
struct EmbeddedSegments {
  std::vector<const Segment*> page, globals;
  uint32_t stripeEnd = 0;  // rows covered by the page's end-of-stripe segments
};

EmbeddedSegments SelectSegments(ImageFile& file, const std::vector<Segment>& segments,
                                uint32_t page) {
  EmbeddedSegments selected;
  unsigned char d[4];
  for (const Segment& s : segments) {
    if (s.type == kEndOfFile || s.type == kEndOfPage) continue;
    if (s.page == 0) {
      selected.globals.push_back(&s);
    } else if (s.page == page) {
      selected.page.push_back(&s);
      if (s.type == kEndOfStripe && s.dataLength >= 4 && file.ReadAt(s.dataAt, d, 4)) {
        selected.stripeEnd = std::max(selected.stripeEnd, Be32(d) + 1);
      }
    }
  }
  return selected;
}

// The JBIG2Globals stream; its object number, or 0 when there are no
// global segments.
int WriteGlobals(Writer& out, ImageFile& file, const std::vector<const Segment*>& globals) {
  if (globals.empty()) return 0;
  const int object = out.Reserve();
  out.BeginStream(object, "", EmbeddedSize(globals));
  WriteSegments(out, file, globals, false);
  out.EndStream();
  return object;
}

}  // namespace

ImportedImage ImportJbig2(Writer& out, ImageFile& file) {
  const std::vector<Segment> segments = ReadSegments(file);
  const PageInformation info = ReadPageInformation(file, segments);
  const EmbeddedSegments selected = SelectSegments(file, segments, info.page);
  const uint32_t width = info.width;
  // A striped page of unknown height ends with its last stripe.
  const uint32_t height = info.height == 0xFFFFFFFF ? selected.stripeEnd : info.height;
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    file.Damaged("page size is zero or unknown");
  }

  ImportedImage image;
  const int globalsObject = WriteGlobals(out, file, selected.globals);
  image.object = out.Reserve();
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  // Pixels per metre in the file.
  if (info.xres > 0 && info.yres > 0) {
    image.xdpi = RoundDpi(info.xres * 0.0254);
    image.ydpi = RoundDpi(info.yres * 0.0254);
  }
  std::string dict = "/Subtype/Image/Width " + std::to_string(width) + "/Height " +
                     std::to_string(height) +
                     "/ColorSpace/DeviceGray/BitsPerComponent 1/Filter/JBIG2Decode";
  if (globalsObject != 0) {
    dict += "/DecodeParms<</JBIG2Globals " + std::to_string(globalsObject) + " 0 R>>";
  }
  out.BeginStream(image.object, dict, EmbeddedSize(selected.page));
  WriteSegments(out, file, selected.page, true);
  out.EndStream();
  return image;
}

}  // namespace pdflib
