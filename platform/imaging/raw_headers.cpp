/*
 * Reads BMP and PNM headers straight from the file into a RawHeader, checks the claimed size and
 * depth, and works out the least number of pixel-data bytes that claim needs. RequireData then
 * throws CodecFailure when the file, measured by FileBytes, is shorter than that; PnmTokens
 * supplies the PNM tokens and the offset where pixel data starts.
 */
#include "platform/imaging/raw_headers.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/imaging/data_bounds.h"
#include "platform/imaging/frame_codecs.h"

namespace pixdoc::imaging::detail {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The top byte is widened to unsigned first, since shifting a byte of 128 or more into an int's
// sign bit would overflow.
std::uint32_t Le32(const unsigned char* b) {
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void RequireData(const RawHeader& h, std::uint64_t fileBytes) {
  // Compared by subtraction after checking the offset, so neither a large offset nor a large claim
  // can wrap a sum.
  if (h.dataOffset > fileBytes || h.neededBytes > fileBytes - h.dataOffset)
    throw CodecFailure("the file is shorter than the pixel data its header claims");
}

// Reads the PNM header tokens: whitespace and comments separate them.
class PnmTokens {
 public:
  explicit PnmTokens(std::FILE* f) : f_(f) {}
  std::string Next() {
    int c = std::fgetc(f_);
    for (;;) {
      if (c == '#') {
        while (c != EOF && c != '\n' && c != '\r') c = std::fgetc(f_);
      } else if (c != EOF && std::isspace(c)) {
        c = std::fgetc(f_);
      } else {
        break;
      }
    }
    std::string token;
    while (c != EOF && !std::isspace(c) && c != '#' && token.size() < 32) {
      token.push_back(static_cast<char>(c));
      c = std::fgetc(f_);
    }
    if (token.empty()) throw CodecFailure("short PNM header");
    // The single whitespace after the last header token is consumed here.
    return token;
  }
  long Number() {
    const std::string t = Next();
    long v = 0;
    for (char ch : t) {
      // Only decimal digits pass, so a sign is refused, and a value above 2^31 - 1 throws as soon
      // as it exceeds that.
      if (!std::isdigit(static_cast<unsigned char>(ch))) throw CodecFailure("bad PNM number");
      v = v * 10 + (ch - '0');
      if (v > 0x7FFFFFFF) throw CodecFailure("PNM number out of range");
    }
    return v;
  }
  std::uint64_t Position() const { return static_cast<std::uint64_t>(std::ftell(f_)); }

 private:
  std::FILE* f_;
};

}  // namespace

RawHeader ReadBmpHeader(const std::string& path) {
  const std::uint64_t fileBytes = FileBytes(path);
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) throw CodecFailure("cannot open");
  // 54 bytes are the 14-byte file header and a 40-byte info header; the 108 and 124 byte info
  // headers begin with the same fields.
  unsigned char b[54] = {};
  if (std::fread(b, 1, sizeof b, f.get()) != sizeof b || b[0] != 'B' || b[1] != 'M')
    throw CodecFailure("short BMP header");
  const std::uint32_t infoSize = Le32(b + 14);
  if (infoSize != 40 && infoSize != 108 && infoSize != 124) throw CodecFailure("BMP info header");
  const auto width = static_cast<std::int32_t>(Le32(b + 18));
  const auto height = static_cast<std::int32_t>(Le32(b + 22));
  const int depth = b[28] | b[29] << 8;
  const std::uint32_t compression = Le32(b + 30);
  if (compression != 0) throw CodecFailure("compressed BMP");
  // A negative height stores rows top-down; INT32_MIN is refused because its negation overflows.
  if (width <= 0 || height == 0 || height == INT32_MIN) throw CodecFailure("BMP size");
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 24 &&
      depth != 32)
    throw CodecFailure("BMP depth");
  RawHeader h;
  h.width = width;
  h.height = height < 0 ? -height : height;
  // Depths up to 16 are one sample of that many bits; 24 and 32 are three 8-bit samples.
  h.bitsPerSample = depth <= 16 ? depth : 8;
  h.samplesPerPixel = depth <= 16 ? 1 : 3;
  auto dpi = [](std::uint32_t ppm) {
    const auto v = static_cast<std::int32_t>(ppm);
    // Pixels per metre become dots per inch, rounded: 11811 gives 299.99 + 0.5, so 300; zero,
    // negative or values of ten million and more give 0.
    return v > 0 && v < 10000000 ? static_cast<int>(v * 0.0254 + 0.5) : 0;
  };
  h.xResolution = dpi(Le32(b + 38));
  h.yResolution = dpi(Le32(b + 42));
  h.dataOffset = Le32(b + 10);
  // Rows pad to four bytes: 1001 pixels at 24 bits is 24024 bits, (24024 + 31) / 32 = 751 words,
  // so 3004 bytes a row.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * depth + 31) / 32 * 4;
  h.neededBytes = rowBytes * static_cast<std::uint64_t>(h.height);
  RequireData(h, fileBytes);
  return h;
}

RawHeader ReadPnmHeader(const std::string& path) {
  const std::uint64_t fileBytes = FileBytes(path);
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) throw CodecFailure("cannot open");
  PnmTokens tokens(f.get());
  const std::string magic = tokens.Next();
  if (magic.size() != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '7')
    throw CodecFailure("not a PNM file");
  const int kind = magic[1] - '0';
  long width = 0, height = 0, maxval = 1, depth = 1;
  if (kind == 7) {
    for (;;) {
      const std::string key = tokens.Next();
      // PAM fields come in any order until ENDHDR; the TUPLTYPE value is read and ignored, and any
      // other unknown field fails.
      if (key == "ENDHDR") break;
      if (key == "WIDTH") width = tokens.Number();
      else if (key == "HEIGHT") height = tokens.Number();
      else if (key == "DEPTH") depth = tokens.Number();
      else if (key == "MAXVAL") maxval = tokens.Number();
      else if (key == "TUPLTYPE") tokens.Next();
      else throw CodecFailure("unknown PAM header field");
    }
  } else {
    width = tokens.Number();
    height = tokens.Number();
    if (kind != 1 && kind != 4) maxval = tokens.Number();
    depth = (kind == 3 || kind == 6) ? 3 : 1;
  }
  if (width <= 0 || height <= 0 || maxval <= 0 || maxval > 65535 || depth < 1 || depth > 4)
    throw CodecFailure("bad PNM header");
  RawHeader h;
  h.width = static_cast<int>(width);
  h.height = static_cast<int>(height);
  h.samplesPerPixel = static_cast<int>(depth);
  h.bitsPerSample = kind == 1 || kind == 4 ? 1 : (maxval > 255 ? 16 : 8);
  h.dataOffset = tokens.Position();
  const std::uint64_t samples =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * depth;
  if (kind == 4) {
    // P4 packs eight pixels a byte with each row rounded up to whole bytes, so width 10 takes 2
    // bytes a row.
    h.neededBytes = (static_cast<std::uint64_t>(width) + 7) / 8 * static_cast<std::uint64_t>(height);
  } else if (kind <= 3) {
    h.neededBytes = samples;  // at least one character per sample
  } else {
    // The binary kinds take two bytes per sample when maxval exceeds 255; a P6 of 640 by 480 with
    // maxval 255 needs 921600 bytes.
    h.neededBytes = samples * (maxval > 255 ? 2 : 1);
  }
  RequireData(h, fileBytes);
  return h;
}

}  // namespace pixdoc::imaging::detail
