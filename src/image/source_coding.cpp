/*
 * Decides from a source frame's own header bytes whether its coded data can go into the PDF
 * unchanged, and prepares a page bitmap for lossless embedding. KeptCodingOf picks a check by the
 * format the reader found: JPEG markers, JPEG 2000 boxes and code stream, PNG chunks, or the TIFF
 * compression tag. Each header check reads through HeaderReader, which refuses reads past the
 * file's size, so a short or damaged header answers no rather than raising. The checks also demand
 * the width and height the reader reported.
 */
#include "src/image/source_coding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>

#include "platform/imaging/tiff_directories.h"

namespace pixdoc {
namespace {

// A source file read at offsets, never past its end; closed with the object.
class HeaderReader {
 public:
  explicit HeaderReader(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    // Size stays 0 for a file that did not open or is not regular, so every later Read of one byte
    // or more fails.
    if (fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
      size_ = static_cast<std::uint64_t>(info.st_size);
    }
  }
  ~HeaderReader() {
    if (fd_ >= 0) close(fd_);
  }
  HeaderReader(const HeaderReader&) = delete;
  HeaderReader& operator=(const HeaderReader&) = delete;

  std::uint64_t Size() const { return size_; }

  bool Read(std::uint64_t at, unsigned char* buffer, std::size_t n) const {
    // Written as n > size_ - at rather than at + n > size_, so a huge offset cannot wrap around.
    if (fd_ < 0 || at > size_ || n > size_ - at) return false;
    while (n > 0) {
      const ssize_t got = pread(fd_, buffer, n, static_cast<off_t>(at));
      // A read interrupted by a signal is retried; a zero count means the file ended early, for
      // instance when it shrank after fstat.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      buffer += got, at += static_cast<std::uint64_t>(got), n -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_ = 0;
};

// Big-endian: the bytes 0x01 0x02 give 258.
std::uint32_t Be16(const unsigned char* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t Be32(const unsigned char* p) { return (Be16(p) << 16) | Be16(p + 2); }

// JPEG: a single frame of DCT data that PDF's DCTDecode reads (baseline,
// extended sequential or progressive Huffman coding), 8-bit samples, 1, 3
// or 4 components, and the size the reader found.
bool JpegKeepable(const HeaderReader& file, const imaging::FrameParams& params, bool cmyk) {
  unsigned char b[10];
  if (!file.Read(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return false;
  std::uint64_t at = 2;
  bool frameSeen = false;
  for (;;) {
    // Each marker is 0xFF followed by a code; anything else where a marker belongs rejects the
    // file.
    if (!file.Read(at, b, 2) || b[0] != 0xFF) return false;
    const int marker = b[1];
    if (marker == 0xFF) {  // fill byte
      at += 1;
      continue;
    }
    at += 2;
    // These markers carry no length field, so the walk steps straight past them.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    // A second start of image, or an end of image before any scan, leaves no frame data to keep.
    if (marker == 0xD8 || marker == 0xD9) return false;
    if (!file.Read(at, b, 2)) return false;
    const std::uint32_t length = Be16(b);
    if (length < 2) return false;
    // At the start of scan the answer is known: the file is keepable only when an accepted frame
    // header came first.
    if (marker == 0xDA) return frameSeen;
    // Frame headers lie in C0 to CF, except C4, C8 and CC, which share that range for other
    // segments.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      // Only C0 to C2 pass, and only one frame; b then holds the precision, height, width and
      // component count.
      if (frameSeen || marker > 0xC2 || length < 8 || !file.Read(at + 2, b, 6)) return false;
      const int components = b[5];
      if (b[0] != 8 || (components != 1 && components != 3 && !(cmyk && components == 4))) {
        return false;
      }
      if (static_cast<int>(Be16(b + 1)) != params.height ||
          static_cast<int>(Be16(b + 3)) != params.width) {
        return false;
      }
      frameSeen = true;
    }
    // The length counts its own two bytes: a length field at offset 4 holding 16 puts the next
    // marker at 20.
    at += length;
  }
}

struct CodestreamFacts {
  int components = 0;
  bool plain = false;  // every component 8-bit unsigned, none subsampled
  std::uint32_t width = 0, height = 0;
};

CodestreamFacts ReadSiz(const HeaderReader& file, std::uint64_t at) {
  CodestreamFacts f;
  unsigned char s[42];
  // The code stream must open with FF4F and then FF51; otherwise every field stays zero and plain
  // stays false.
  if (!file.Read(at, s, sizeof s) || Be16(s) != 0xFF4F || Be16(s + 2) != 0xFF51) return f;
  const std::uint32_t xsiz = Be32(s + 8), ysiz = Be32(s + 12);
  const std::uint32_t xo = Be32(s + 16), yo = Be32(s + 20);
  if (xsiz <= xo || ysiz <= yo) return f;
  // The image size is the reference grid less its offset: Xsiz 2600 with XOsiz 100 gives a width
  // of 2500.
  f.width = xsiz - xo;
  f.height = ysiz - yo;
  f.components = static_cast<int>(Be16(s + 40));
  // Outside 1 to 4 components the size is kept but plain stays false, so SizeAgrees fails.
  if (f.components < 1 || f.components > 4) return f;
  f.plain = true;
  for (int i = 0; i < f.components; ++i) {
    unsigned char c[3];
    // Each component's three bytes follow the 42 fixed ones; any component whose bytes differ from
    // 7, 1, 1 clears plain.
    if (!file.Read(at + 42 + 3 * static_cast<std::uint64_t>(i), c, 3) || c[0] != 7 ||
        c[1] != 1 || c[2] != 1) {
      f.plain = false;
    }
  }
  return f;
}

bool SizeAgrees(const CodestreamFacts& f, const imaging::FrameParams& params) {
  return f.plain && static_cast<int>(f.width) == params.width &&
         static_cast<int>(f.height) == params.height;
}

struct Box {
  std::array<char, 4> type{};
  std::uint64_t body = 0, next = 0;
};

bool ReadBox(const HeaderReader& file, std::uint64_t at, std::uint64_t end, Box& box) {
  unsigned char b[16];
  if (!file.Read(at, b, 8)) return false;
  // A length of 1 means a 64-bit length follows the type, making the header 16 bytes; a length of
  // 0 means the box runs to `end`.
  std::uint64_t length = Be32(b), header = 8;
  if (length == 1) {
    if (!file.Read(at + 8, b + 8, 8)) return false;
    length = (std::uint64_t{Be32(b + 8)} << 32) | Be32(b + 12);
    header = 16;
  } else if (length == 0) {
    length = end - at;
  }
  // A box shorter than its header, or one reaching past its parent's end, rejects the file;
  // callers keep at below end, so end - at does not wrap.
  if (length < header || length > end - at) return false;
  std::memcpy(box.type.data(), b + 4, 4);
  box.body = at + header;
  box.next = at + length;
  return true;
}

bool IsType(const Box& box, const char* type) { return std::memcmp(box.type.data(), type, 4) == 0; }

// JPEG 2000 that every PDF reader shows as our decoder does, and that fits
// the JPEG 2000 rules of PDF/A-2: a bare code stream, or a JP2 file with one
// enumerated colour box, `colr` (sRGB for three components, greyscale for
// one), no palette, no channel definitions; 8-bit unsigned components, none
// subsampled, of the size the reader found.
bool Jpeg2000Keepable(const HeaderReader& file, const imaging::FrameParams& params) {
  unsigned char start[12];
  if (!file.Read(0, start, 2)) return false;
  // A bare code stream has no colour box, so only one or three components are accepted.
  if (Be16(start) == 0xFF4F) {
    const CodestreamFacts f = ReadSiz(file, 0);
    return SizeAgrees(f, params) && (f.components == 1 || f.components == 3);
  }
  static constexpr unsigned char kSignature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ',
                                                   13, 10, 0x87, 10};
  if (!file.Read(0, start, 12) || std::memcmp(start, kSignature, 12) != 0) return false;
  // These are gathered from the jp2h header box and checked only when the code stream box is
  // reached.
  int colourSpecs = 0, enumerated = -1, headerComponents = 0;
  bool extras = false;
  std::uint64_t at = 12;
  const std::uint64_t end = file.Size();
  Box box;
  // Top-level boxes up to the code stream; a file of more boxes than this
  // before it is nothing a scanner writes.
  for (int count = 0; count < 64 && at < end; ++count) {
    if (!ReadBox(file, at, end, box)) return false;
    if (IsType(box, "jp2h")) {
      Box inner;
      std::uint64_t in = box.body;
      for (int n = 0; n < 64 && in < box.next; ++n) {
        if (!ReadBox(file, in, box.next, inner)) return false;
        unsigned char d[14];
        if (IsType(inner, "ihdr")) {
          // The header's depth byte must be 7, the same value ReadSiz asks of each component.
          if (!file.Read(inner.body, d, 14) || d[10] != 7) return false;
          headerComponents = static_cast<int>(Be16(d + 8));
        } else if (IsType(inner, "colr")) {
          ++colourSpecs;
          // Only a colour box with method byte 1 is accepted; its colour space is read as 32 bits,
          // three bytes in.
          if (!file.Read(inner.body, d, 7) || d[0] != 1) return false;
          enumerated = static_cast<int>(Be32(d + 3));
        } else if (IsType(inner, "pclr") || IsType(inner, "cmap") || IsType(inner, "cdef")) {
          extras = true;
        }
        in = inner.next;
      }
    } else if (IsType(box, "jp2c")) {
      const CodestreamFacts f = ReadSiz(file, box.body);
      // Zero or several colour boxes, any palette or channel box, or a component count unlike the
      // header's rejects the file; a jp2c that comes before any jp2h fails here too.
      if (extras || colourSpecs != 1 || !SizeAgrees(f, params) ||
          f.components != headerComponents) {
        return false;
      }
      // 16 goes with three components and 17 with one: the sRGB and greyscale spaces that the rule
      // above names.
      return (f.components == 3 && enumerated == 16) || (f.components == 1 && enumerated == 17);
    }
    at = box.next;
  }
  // Reached after 64 boxes, or at the end of the file, without a code stream.
  return false;
}

std::optional<std::uint64_t> PngRowData(const HeaderReader& file) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  unsigned char b[13];
  if (!file.Read(0, b, 8) || std::memcmp(b, kSignature, 8) != 0) return std::nullopt;
  std::uint64_t at = 8, data = 0;
  bool first = true;
  for (;;) {
    if (!file.Read(at, b, 8)) return std::nullopt;
    const std::uint32_t length = Be32(b);
    // A chunk is its length, type, data and a four-byte CRC, so it needs length + 12 bytes left in
    // the file; PNG caps the length at 2^31 - 1.
    if (length > 0x7FFFFFFF || file.Size() - at < std::uint64_t{length} + 12) return std::nullopt;
    const std::string_view type(reinterpret_cast<const char*>(b + 4), 4);
    if (first) {
      unsigned char h[13];
      if (type != "IHDR" || length != 13 || !file.Read(at + 8, h, 13)) return std::nullopt;
      // IHDR must give a bit depth of 8, colour type 0 or 2 (grey or RGB), and zero compression,
      // filter and interlace bytes.
      if (h[8] != 8 || (h[9] != 0 && h[9] != 2) || h[10] != 0 || h[11] != 0 || h[12] != 0) {
        return std::nullopt;
      }
      first = false;
    } else if (type == "IEND") {
      break;
    } else if (type == "IDAT") {
      // The sum of the IDAT lengths is the row data's size: chunks of 8192 and 1000 bytes give
      // 9192.
      data += length;
    } else if (type == "tRNS") {
      // A transparent colour is painted white on the page, not as it is.
      return std::nullopt;
    }
    at += std::uint64_t{length} + 12;
  }
  if (data == 0) return std::nullopt;
  return data;
}

bool LosslessTiffFrame(const std::string& path, int frame) {
  constexpr std::uint16_t kCompressionTag = 259;
  try {
    // A frame without the compression tag gives nullopt, and one whose directory cannot be read
    // raises into the catch; both count as not lossless.
    const std::optional<std::uint64_t> compression =
        imaging::detail::TiffDirectoryNumber(path, frame, kCompressionTag);
    // LZW, Adobe's Deflate and the older Deflate code.
    return compression && (*compression == 5 || *compression == 8 || *compression == 32946);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

KeptCoding KeptCodingOf(const std::string& path, const imaging::FrameParams& params, int frame,
                        KeptCodingRules rules) {
  using imaging::ImageFormat;
  switch (params.format) {
    case ImageFormat::Jpeg: {
      const HeaderReader file(path);
      // A JPEG file with more than one frame is never kept; rules.cmyk lets four components pass.
      return params.frameCount == 1 && JpegKeepable(file, params, rules.cmyk) ? KeptCoding::Jpeg
                                                                  : KeptCoding::None;
    }
    case ImageFormat::Jp2:
    case ImageFormat::J2k: {
      // When JPEG 2000 is not allowed, the file is not even opened.
      if (!rules.jpeg2000) return KeptCoding::None;
      const HeaderReader file(path);
      return params.frameCount == 1 && Jpeg2000Keepable(file, params) ? KeptCoding::Jpeg2000
                                                                      : KeptCoding::None;
    }
    case ImageFormat::Png:
      // A PNG that passes PngRowData gives Png; any other PNG gives Lossless.
      return PngRowDataSize(path) ? KeptCoding::Png : KeptCoding::Lossless;
    case ImageFormat::Tiff:
      return LosslessTiffFrame(path, frame) ? KeptCoding::Lossless : KeptCoding::None;
    default:
      return KeptCoding::None;
  }
}

std::optional<std::uint64_t> PngRowDataSize(const std::string& path) {
  const HeaderReader file(path);
  return PngRowData(file);
}

imaging::PixPtr LosslessPagePix(PIX* page) {
  // Only 32-bit pages are handled; a null page or any other depth gives null.
  if (page == nullptr || pixGetDepth(page) != 32) return nullptr;
  const l_int32 w = pixGetWidth(page), h = pixGetHeight(page), wpl = pixGetWpl(page);
  const l_uint32* data = pixGetData(page);
  bool grey = true;
  // The scan stops at the first pixel whose red, green and blue differ.
  for (l_int32 y = 0; y < h && grey; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
    for (l_int32 x = 0; x < w; ++x) {
      l_int32 r = 0, g = 0, b = 0;
      extractRGBValues(line[x], &r, &g, &b);
      if (r != g || g != b) {
        grey = false;
        break;
      }
    }
  }
  // When every pixel is grey, the red channel alone is the 8-bit picture, a third of the size.
  if (grey) return imaging::PixPtr(pixGetRGBComponent(page, COLOR_RED));
  // A page already at three samples per pixel is shared through a clone, not copied.
  if (pixGetSpp(page) == 3) return imaging::PixPtr(pixClone(page));
  // Otherwise the result is a copy marked as three samples per pixel, so its fourth byte is not
  // read as alpha; it is null if the copy failed.
  imaging::PixPtr copy(pixCopy(nullptr, page));
  if (copy) pixSetSpp(copy.get(), 3);
  return copy;
}

}  // namespace pixdoc
