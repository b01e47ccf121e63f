/*
 * Hands each thread a cached work folder, remaking it when it has gone or lies outside the current
 * shared temporary folder.
 */
#include "src/ocr/helper/ocr_work_folder.h"

#include "src/util/disk.h"
#include "src/util/run_temp_folder.h"
#include "src/util/temp_files.h"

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
