#include "platform/imaging/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include <jpeglib.h>

#include "platform/imaging/data_bounds.h"
#include "platform/imaging/frame_codecs.h"

namespace pixdoc::imaging::detail {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "JCS_EXT_XBGR matches Leptonica's pixel bytes only on little-endian machines");

// libjpeg reports fatal errors through error_exit, which must not return.
// Only plain C objects live between setjmp and the calls that may jump.
struct JumpingErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void JumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->jump, 1);
}
void Silent(j_common_ptr) {}

// Errors jump back to the caller's setjmp; warnings are only counted.
jpeg_error_mgr* QuietJumpingErrors(JumpingErrors& errors) {
  jpeg_error_mgr* mgr = jpeg_std_error(&errors.mgr);
  mgr->error_exit = JumpOut;
  mgr->output_message = Silent;
  return mgr;
}

// While decoding pixels a warning (damaged or missing data) ends the decode
// at once: the page fails anyway, and a cut file must not be filled up to a
// size its header claims.
void JumpOnWarning(j_common_ptr cinfo, int level) {
  if (level < 0) JumpOut(cinfo);
}

// Pages shorter than this decode faster than a second thread starts.
constexpr JDIMENSION kSplitMinimumRows = 1024;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Decodes rows [first, last) of a baseline JPEG into `pix` with a reader of
// its own. The rows above `first` are skipped, which still entropy-decodes
// them, so damage anywhere above `last` is seen. False when the data is
// damaged or cannot be read.
bool DecodeRowBand(const std::string& path, PIX* pix, JDIMENSION first, JDIMENSION last) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  jpeg_decompress_struct cinfo;
  JumpingErrors errors;
  cinfo.err = QuietJumpingErrors(errors);
  errors.mgr.emit_message = JumpOnWarning;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file.get());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_XBGR;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width != static_cast<JDIMENSION>(pixGetWidth(pix)) ||
      cinfo.output_height != static_cast<JDIMENSION>(pixGetHeight(pix))) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < first) {
    if (jpeg_skip_scanlines(&cinfo, first - cinfo.output_scanline) == 0) break;
  }
  l_uint32* data = pixGetData(pix);
  const l_int32 wpl = pixGetWpl(pix);
  while (cinfo.output_scanline < last) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(data + static_cast<size_t>(cinfo.output_scanline) * wpl);
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
  }
  const bool complete = cinfo.output_scanline >= last;
  if (last == cinfo.output_height) {
    jpeg_finish_decompress(&cinfo);
  } else {
    jpeg_abort_decompress(&cinfo);
  }
  const bool damaged = errors.mgr.num_warnings > 0 || !complete;
  jpeg_destroy_decompress(&cinfo);
  return !damaged;
}

// Where a page splits in two: the middle, on an iMCU row boundary so the
// lower half starts at a block row of its own.
JDIMENSION SplitRow(const jpeg_decompress_struct& cinfo) {
  const JDIMENSION blockRows = static_cast<JDIMENSION>(cinfo.max_v_samp_factor * DCTSIZE);
  return cinfo.output_height / 2 / blockRows * blockRows;
}

// Huffman-coded data spends at least one bit on the DC value of every 8 x 8
// block of the first component, in sequential and progressive files alike.
// A file too small for the blocks its frame header claims is refused before
// any pixel memory is allocated. (Arithmetic coding sets no such bound.)
bool PlausibleSize(const jpeg_decompress_struct& cinfo, std::uint64_t fileBytes) {
  if (cinfo.arith_code || cinfo.num_components < 1) return true;
  const jpeg_component_info& first = cinfo.comp_info[0];
  const std::uint64_t blocks =
      static_cast<std::uint64_t>(first.width_in_blocks) * first.height_in_blocks;
  return blocks / 8 <= fileBytes;
}

struct JpegLayout {
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  JDIMENSION split = 0;  // first row of the lower band; height when there is one band
};

// Reads the header. False when the file cannot be read or is of a kind left
// to Leptonica (then `leaveToLeptonica` is set).
bool ReadLayout(const std::string& path, JpegLayout& layout, bool& leaveToLeptonica) {
  const std::uint64_t fileBytes = FileBytes(path);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  jpeg_decompress_struct cinfo;
  JumpingErrors errors;
  cinfo.err = QuietJumpingErrors(errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file.get());
  jpeg_read_header(&cinfo, TRUE);
  if (!PlausibleSize(cinfo, fileBytes)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool plain = cinfo.jpeg_color_space == JCS_GRAYSCALE ||
                     cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB;
  if (!plain || cinfo.num_components > 3) {
    leaveToLeptonica = true;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_EXT_XBGR;
  jpeg_calc_output_dimensions(&cinfo);
  layout.width = cinfo.output_width;
  layout.height = cinfo.output_height;
  layout.split = cinfo.output_height;
  // A progressive file must be read whole before any row comes out, so
  // only baseline pages gain from two bands.
  if (!cinfo.progressive_mode && cinfo.output_height >= kSplitMinimumRows &&
      std::thread::hardware_concurrency() >= 2) {
    layout.split = SplitRow(cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

PixPtr ReadJpegRgb(const std::string& path, bool& leaveToLeptonica) {
  leaveToLeptonica = false;
  JpegLayout layout;
  if (!ReadLayout(path, layout, leaveToLeptonica)) return nullptr;
  PixPtr pix(pixCreateNoInit(static_cast<l_int32>(layout.width),
                             static_cast<l_int32>(layout.height), 32));
  if (!pix) return nullptr;
  pixSetSpp(pix.get(), 3);

  // The lower band decodes beside the upper one: decoding is most of the
  // time of a JPEG page, and the machine has a second core for it.
  JDIMENSION split = layout.split;
  bool lowerOk = true;
  std::thread lower;
  if (split < layout.height) {
    try {
      lower = std::thread([&] { lowerOk = DecodeRowBand(path, pix.get(), split, layout.height); });
    } catch (const std::system_error&) {
      split = layout.height;  // no thread to be had: one band
    }
  }
  const bool upperOk = DecodeRowBand(path, pix.get(), 0, split);
  if (lower.joinable()) lower.join();
  // Damaged data (a cut file, bad Huffman codes) only warns; it fails here.
  if (!upperOk || !lowerOk) return nullptr;
  return pix;
}

bool WriteJpeg(PIX* pix, const std::string& path, int quality) {
  const bool colour = pixGetDepth(pix) == 32;
  if (!colour && (pixGetDepth(pix) != 8 || pixGetColormap(pix))) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct cinfo;
  JumpingErrors errors;
  cinfo.err = QuietJumpingErrors(errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
    std::remove(path.c_str());
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(pixGetWidth(pix));
  cinfo.image_height = static_cast<JDIMENSION>(pixGetHeight(pix));
  cinfo.input_components = colour ? 4 : 1;
  cinfo.in_color_space = colour ? JCS_EXT_XBGR : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.write_JFIF_header = TRUE;
  cinfo.density_unit = 1;  // dots per inch
  cinfo.X_density = static_cast<UINT16>(pixGetXRes(pix) > 0 && pixGetXRes(pix) < 65536 ? pixGetXRes(pix) : 0);
  cinfo.Y_density = static_cast<UINT16>(pixGetYRes(pix) > 0 && pixGetYRes(pix) < 65536 ? pixGetYRes(pix) : 0);
  jpeg_start_compress(&cinfo, TRUE);
  l_uint32* data = pixGetData(pix);
  const l_int32 wpl = pixGetWpl(pix);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(data + static_cast<size_t>(cinfo.next_scanline) * wpl);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  const bool ok = std::fclose(file) == 0;
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace pixdoc::imaging::detail
