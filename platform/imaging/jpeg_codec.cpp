#include "imaging/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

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

}  // namespace

PixPtr ReadJpegRgb(const std::string& path, bool& leaveToLeptonica) {
  leaveToLeptonica = false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  jpeg_decompress_struct cinfo;
  JumpingErrors errors;
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = JumpOut;
  errors.mgr.output_message = Silent;
  PIX* volatile pix = nullptr;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    PIX* lost = pix;
    pixDestroy(&lost);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  const bool plain = cinfo.jpeg_color_space == JCS_GRAYSCALE ||
                     cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB;
  if (!plain || cinfo.num_components > 3) {
    leaveToLeptonica = true;
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return nullptr;
  }
  cinfo.out_color_space = JCS_EXT_XBGR;
  jpeg_start_decompress(&cinfo);
  pix = pixCreateNoInit(static_cast<l_int32>(cinfo.output_width),
                        static_cast<l_int32>(cinfo.output_height), 32);
  if (!pix) JumpOut(reinterpret_cast<j_common_ptr>(&cinfo));
  pixSetSpp(pix, 3);
  l_uint32* data = pixGetData(pix);
  const l_int32 wpl = pixGetWpl(pix);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(data + static_cast<size_t>(cinfo.output_scanline) * wpl);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  // Damaged data (a cut file, bad Huffman codes) only warns; it fails here.
  const bool damaged = errors.mgr.num_warnings > 0;
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  PixPtr result(pix);
  if (damaged) return nullptr;
  return result;
}

bool WriteJpeg(PIX* pix, const std::string& path, int quality) {
  const bool colour = pixGetDepth(pix) == 32;
  if (!colour && (pixGetDepth(pix) != 8 || pixGetColormap(pix))) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct cinfo;
  JumpingErrors errors;
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = JumpOut;
  errors.mgr.output_message = Silent;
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
