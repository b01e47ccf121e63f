/*
 * Names the files of a helper call: ResolveHelperFile picks the executable, and HelperFilesFor and
 * PageImageFor build each call file in the work folder from either the helper's or the image's
 * file name.
 */
#include "src/ocr/helper/ocr_helper_files.h"

#include "src/util/disk.h"
#include "src/util/paths.h"

namespace pixdoc::ocr {

std::string ResolveHelperFile(const std::string& helperPath) {
  std::string folder = FolderOf(helperPath);
  if (folder.empty()) folder = ProgramFolder();
  std::string name = FileNameOf(helperPath, true);
  // Only a regular file named "hmocr" in the folder is chosen; otherwise "qhocr" is returned even
  // when it is absent.
  if (name.empty()) name = PathKind(folder + "hmocr") == 1 ? "hmocr" : "qhocr";
  return folder + name;
}

std::string PageImageFor(const std::string& workFolder, const std::string& helperFile) {
  // Must stay equal to HelperFilesFor's pageImage, since the runner writes this image before
  // building the other paths.
  return workFolder + FileNameOf(helperFile, false) + "_temp0.tif";
}

HelperFiles HelperFilesFor(const std::string& workFolder, const std::string& helperFile,
                           const std::string& imagePath) {
  const std::string helperBase = workFolder + FileNameOf(helperFile, false);
  // The result files follow the image's name, and the status and temporary files follow the
  // helper's.
  const std::string imageBase = workFolder + FileNameOf(imagePath, false);
  return HelperFiles{
      .pageImage = helperBase + "_temp0.tif",
      .helperImage = helperBase + "_temp.tif",
      .textResult = imageBase + ".txt",
      .documentResult = imageBase + ".xml",
      .status = helperBase + "_ocrflag.txt",
      .demoSample = helperBase + "_ocrdemo.tif",
  };
}

}  // namespace pixdoc::ocr
