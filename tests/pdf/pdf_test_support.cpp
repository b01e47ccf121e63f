/*
 * Builds test rasters in memory, writes them as JPEG, PNM, bare G4 data and hand-assembled JBIG2
 * files, and reads PNM renderings back from mutool and pdftoppm. A Raster holds width, height,
 * channel count and one interleaved byte buffer in row order, which the generators and ReadPnm
 * index as (y * width + x) * channels. Jbig2FromG4 depends on G4Data, which goes through WriteTiff
 * and libtiff to obtain the compressed MMR bytes. The two Render functions write their image
 * beside the PDF and hand it to ReadPnm, which returns an empty Raster when the file cannot be
 * parsed.
 */
#include "tests/pdf/pdf_test_support.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pdftest {

// A grey ramp across each row, shifted by 37 every 20 rows and wrapped at 256: with width 40, x 20
// gives 127 in the first band and 164 in the second.
Raster GreyPattern(int width, int height) {
  Raster r{width, height, 1, {}};
  r.data.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      r.data[size_t(y) * width + x] = static_cast<uint8_t>((x * 255 / width + (y / 20) * 37) % 256);
    }
  }
  return r;
}

// Red ramps with x, green with y, and blue alternates between 200 and 40 in 16-pixel squares.
Raster RgbPattern(int width, int height) {
  Raster r{width, height, 3, {}};
  r.data.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &r.data[(size_t(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = static_cast<uint8_t>(((x / 16 + y / 16) % 2) ? 200 : 40);
    }
  }
  return r;
}

// Five vertical stripes of equal width: no ink, then each of the four inks alone at full strength;
// x * 5 / width picks the stripe, so width 100 puts x 0 to 19 in the first.
Raster CmykPatches(int width, int height) {
  static const uint8_t kInk[5][4] = {
      {0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}};
  Raster r{width, height, 4, {}};
  r.data.resize(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::memcpy(&r.data[(size_t(y) * width + x) * 4], kInk[x * 5 / width], 4);
    }
  }
  return r;
}

// A white (255) page with black (0) pixels for a box in the upper left, a disc centred two thirds
// across and down, a row every 23 lines and, in the lower half only, a column every 37.
Raster BilevelPattern(int width, int height) {
  Raster r{width, height, 1, {}};
  r.data.assign(size_t(width) * height, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool box = x > width / 8 && x < width / 2 && y > height / 8 && y < height / 3;
      const int dx = x - width * 2 / 3, dy = y - height * 2 / 3;
      const bool disc = dx * dx + dy * dy < (width / 6) * (width / 6);
      const bool lines = (y % 23 == 0) || (x % 37 == 3 && y > height / 2);
      if (box || disc || lines) r.data[size_t(y) * width + x] = 0;
    }
  }
  return r;
}

// One channel maps to grey, three to RGB and any other count to CMYK; density unit 1 records dpi
// as dots per inch. Only a failure to open the file throws here.
void WriteJpeg(const std::string& path, const Raster& r, bool progressive, int dpi) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, file);
  c.image_width = static_cast<JDIMENSION>(r.width);
  c.image_height = static_cast<JDIMENSION>(r.height);
  c.input_components = r.channels;
  c.in_color_space = r.channels == 1 ? JCS_GRAYSCALE : (r.channels == 3 ? JCS_RGB : JCS_CMYK);
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  c.density_unit = 1;
  c.X_density = c.Y_density = static_cast<UINT16>(dpi);
  jpeg_start_compress(&c, TRUE);
  // Each row is copied out so the CMYK inversion below never alters the caller's raster.
  std::vector<uint8_t> row(size_t(r.width) * r.channels);
  while (c.next_scanline < c.image_height) {
    std::memcpy(row.data(), &r.data[size_t(c.next_scanline) * row.size()], row.size());
    if (r.channels == 4) {
      // With the Adobe marker libjpeg writes for CMYK, readers take the
      // samples as inverted, as Adobe's programs store them.
      for (uint8_t& v : row) v = static_cast<uint8_t>(255 - v);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(file);
}

// One channel becomes P5 and any other count P6, with maxval 255 and the samples appended raw
// after the header.
void WritePnm(const std::string& path, const Raster& r) {
  std::string out = (r.channels == 1 ? "P5\n" : "P6\n") + std::to_string(r.width) + " " +
                    std::to_string(r.height) + "\n255\n";
  out.append(reinterpret_cast<const char*>(r.data.data()), r.data.size());
  WriteFile(path, out);
}

// Writes a G4-compressed TIFF into a scratch folder and reads strip 0 back unmodified, giving the
// compressed bytes without any TIFF structure.
std::string G4Data(const Raster& bilevel) {
  const ScratchFolder scratch;
  const std::string name = scratch.File("g4.tif");
  WriteTiff(name, {RasterPage(bilevel, COMPRESSION_CCITTFAX4, 300)});
  TIFF* t = TIFFOpen(name.c_str(), "r");
  std::string data(static_cast<size_t>(TIFFRawStripSize(t, 0)), '\0');
  TIFFReadRawStrip(t, 0, data.data(), static_cast<tmsize_t>(data.size()));
  TIFFClose(t);
  return data;
}

namespace {

// Big-endian: 0x01020304 is appended as bytes 01 02 03 04.
void Put32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// One segment; its header carries the number, type, page and data length, and the length becomes
// the all-ones open-length value when openLength is set.
struct Jbig2Segment {
  uint32_t number;
  uint8_t type;
  uint8_t page;
  std::string data;
  bool openLength = false;
  std::string Header() const {
    std::string h;
    Put32(h, number);
    h.push_back(static_cast<char>(type));
    h.push_back('\0');  // refers to no segment
    h.push_back(static_cast<char>(page));
    Put32(h, openLength ? 0xFFFFFFFFu : static_cast<uint32_t>(data.size()));
    return h;
  }
};

}  // namespace

// Builds a single-page file around the G4 bytes used as MMR data: an optional extension segment,
// the page information, the generic region, then two segments without data, the last on page 0.
// Segment numbers count up from 0 in that order.
std::string Jbig2FromG4(const Raster& bilevel, int dpi, bool randomAccess, bool withGlobal,
                        bool openLength) {
  // Pixels per metre, rounded: 300 dpi gives 300 / 0.0254 = 11811.02, stored as 11811.
  const uint32_t ppm = static_cast<uint32_t>(dpi / 0.0254 + 0.5);
  std::vector<Jbig2Segment> segments;
  uint32_t number = 0;
  if (withGlobal) {
    // An extension segment of a type no decoder needs: it must land in
    // JBIG2Globals and be ignored there.
    std::string ext;
    Put32(ext, 0x00000010);
    ext += "pixdoc";
    segments.push_back({number++, 62, 0, ext, false});
  }
  std::string info;
  Put32(info, static_cast<uint32_t>(bilevel.width));
  Put32(info, static_cast<uint32_t>(bilevel.height));
  Put32(info, ppm);
  Put32(info, ppm);
  info.push_back('\x01');  // eventually lossless
  info.append(2, '\0');    // no striping
  segments.push_back({number++, 48, 1, info, false});
  std::string region;
  Put32(region, static_cast<uint32_t>(bilevel.width));
  Put32(region, static_cast<uint32_t>(bilevel.height));
  // The region sits at x 0, y 0 and covers the whole page.
  Put32(region, 0);
  Put32(region, 0);
  region.push_back('\0');  // combination operator OR
  region.push_back('\x01');  // MMR
  region += G4Data(bilevel);
  if (openLength) {
    // The end of MMR data of open length: 00 00 and the row count.
    region.append(2, '\0');
    Put32(region, static_cast<uint32_t>(bilevel.height));
  }
  segments.push_back({number++, 39, 1, region, openLength});
  segments.push_back({number++, 49, 1, "", false});
  segments.push_back({number++, 51, 0, "", false});

  // The file header, then a flags byte that is 0 for random-access organisation and 1 for
  // sequential, then a 32-bit field of 1.
  std::string file = "\x97JB2\r\n\x1A\n";
  file.push_back(randomAccess ? '\x00' : '\x01');
  Put32(file, 1);
  if (randomAccess) {
    // Random access puts all headers first and then all data in the same order; sequential pairs
    // each header directly with its data.
    for (const auto& s : segments) file += s.Header();
    for (const auto& s : segments) file += s.data;
  } else {
    for (const auto& s : segments) file += s.Header() + s.data;
  }
  return file;
}

// Parses only P4, and P5 or P6 with maxval 255; any other magic or maxval, or a file shorter than
// its header promises, yields an empty Raster.
Raster ReadPnm(const std::string& path) {
  Raster r;
  const std::string bytes = ReadFile(path);
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> r.width >> r.height;
  if (magic == "P4") {
    // Bilevel: 1 = black, rows padded to whole bytes; returned as grey.
    in.get();
    // Rows are padded to whole bytes: a width of 10 gives a stride of 2 bytes per row.
    const size_t stride = (size_t(r.width) + 7) / 8;
    const size_t at = static_cast<size_t>(in.tellg());
    if (bytes.size() < at + stride * size_t(r.height)) return Raster{};
    r.channels = 1;
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        const auto byte = static_cast<uint8_t>(bytes[at + stride * size_t(y) + size_t(x) / 8]);
        // Bits are taken from the most significant end of each byte.
        r.data.push_back((byte & (0x80 >> (x % 8))) ? 0 : 255);
      }
    }
    return r;
  }
  in >> maxval;
  if ((magic != "P6" && magic != "P5") || maxval != 255) return Raster{};
  in.get();
  r.channels = magic == "P6" ? 3 : 1;
  const size_t size = size_t(r.width) * r.height * r.channels;
  const size_t at = static_cast<size_t>(in.tellg());
  if (bytes.size() < at + size) return Raster{};
  r.data.assign(bytes.begin() + long(at), bytes.begin() + long(at + size));
  return r;
}

// Renders one page with mutool as RGB into a .ppm beside the PDF, named by page, and reads that
// file back.
Raster RenderMupdf(const std::string& pdf, int page, int dpi) {
  const std::string out = pdf + ".mu" + std::to_string(page) + ".ppm";
  RunTool({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-c", "rgb", "-o", out, pdf,
           std::to_string(page)});
  return ReadPnm(out);
}

// With -singlefile pdftoppm writes prefix.ppm without a page suffix; anti-aliasing of images and
// vectors is turned off so edges stay hard.
Raster RenderPoppler(const std::string& pdf, int page, int dpi) {
  const std::string prefix = pdf + ".pp" + std::to_string(page);
  RunTool({"pdftoppm", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l",
           std::to_string(page), "-singlefile", "-aa", "no", "-aaVector", "no", pdf, prefix});
  return ReadPnm(prefix + ".ppm");
}

}  // namespace pdftest
