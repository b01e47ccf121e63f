#include "src/image/work_files.h"

#include "src/util/disk.h"
#include "src/util/temp_files.h"

namespace pixdoc {
WorkFiles::WorkFiles()
    // "pixdoc_pdflibdll_demo" is the name the conversion's work files have
    // always carried, so a user who looks into the temporary folder knows
    // whose they are; the time, process and counter behind it keep two
    // conversions (two processes) from sharing one file.
    : base_(UniqueTempName(TempFolder(false), "pixdoc_pdflibdll_demo", "")) {}

WorkFiles::~WorkFiles() {
  try {
    for (const std::string& file : written_) DeleteFileRetry(file, {});
    DeleteFileRetry(Bmp(), {.attempts = 1});
  } catch (...) {
    // Only memory can run out here; a file that stays is harmless.
  }
}

std::string WorkFiles::File(const std::string& extension) {
  const std::string file = base_ + extension;
  written_.insert(file);
  return file;
}

}  // namespace pixdoc
