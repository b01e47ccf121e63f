/*
 * Probes only the first frame of an image and returns a class from its sample layout: 1 for a
 * bilevel TIFF, 2 for an 8-bit RGB TIFF, otherwise 0.
 */
#include "src/ocr/tiff_class.h"

#include "platform/imaging/param_reader.h"
#include "src/util/disk.h"
#include "src/util/error.h"

namespace pixdoc::ocr {

int TiffClass(const std::string& path) {
  if (!EntryExists(path)) return 0;
  imaging::ParamReader reader;
  reader.SetFrameIndex(0);
  reader.Probe(path);
  // A failed probe raises instead of returning 0, so an unreadable image is kept apart from a file
  // of another format.
  if (reader.Aborted()) throw Error("图像信息获取失败!" + path);
  const imaging::FrameParams& p = reader.Params();
  if (p.fileType != imaging::FileType::Tiff) return 0;
  if (p.bitsPerSample == 1 && p.samplesPerPixel == 1) return 1;
  if (p.bitsPerSample == 8 && p.samplesPerPixel == 3) return 2;
  return 0;
}

}  // namespace pixdoc::ocr
