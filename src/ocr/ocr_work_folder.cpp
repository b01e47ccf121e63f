/*
 * Keeps one OCR work folder per thread under the shared temp folder, making a new one when none is
 * kept, it lies outside that folder, or it was deleted.
 */
#include "ocr/ocr_work_folder.h"

#include "util/disk.h"
#include "util/run_temp_folder.h"
#include "util/temp_files.h"

namespace pixdoc::ocr {

std::string OcrWorkFolder() {
  thread_local std::string folder;
  const std::string shared = TempFolder(true);
  if (folder.empty() || !folder.starts_with(shared) || !FolderExists(folder)) {
    folder = MakeRunTempFolder(shared, "ocr");
  }
  return folder;
}

}  // namespace pixdoc::ocr
