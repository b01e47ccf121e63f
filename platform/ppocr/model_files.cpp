/*
 * Locates the model set on disk. DefaultModelFolder picks the folder from the environment or a
 * fixed path. FindModelFiles builds the detector, character-list and per-width recogniser paths,
 * then checks that each is a regular file before returning them.
 */
#include "platform/ppocr/model_files.h"

#include <cstdlib>
#include <string>

#include "platform/ppocr/ppocr_error.h"

namespace pixdoc::ppocr {

std::filesystem::path DefaultModelFolder() {
  const char* folder = std::getenv("PIXDOC_PPOCR_DIR");
  if (folder != nullptr && *folder != '\0') return folder;
  return "/usr/share/pixdoc/ppocr";
}

const std::vector<int>& RecogniserWidths() {
  // Ascending, so the recognisers come out narrowest first.
  static const std::vector<int> widths{160, 320, 480, 640, 960, 1280, 1920, 2560};
  return widths;
}

ModelFiles FindModelFiles(const std::filesystem::path& folder) {
  // The error_code overloads make a path that cannot be examined count as missing instead of
  // throwing.
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    throw PpocrError(PpocrErrorKind::NotInstalled,
                     "PP-OCR model folder missing: " + folder.string() +
                         " (scripts/setup-ppocr-models installs it)");
  }
  ModelFiles files;
  files.detector = folder / "det.onnx";
  files.characters = folder / "ppocr_keys_v1.txt";
  for (int width : RecogniserWidths()) {
    files.recognisers.push_back({width, folder / ("rec_" + std::to_string(width) + ".onnx")});
  }
  std::string missing;
  // Every missing path is gathered, comma-separated, so that one error names them all.
  auto check = [&](const std::filesystem::path& path) {
    if (!std::filesystem::is_regular_file(path, ec)) {
      missing += (missing.empty() ? "" : ", ") + path.string();
    }
  };
  check(files.detector);
  check(files.characters);
  for (const RecogniserFile& file : files.recognisers) check(file.path);
  if (!missing.empty()) {
    throw PpocrError(PpocrErrorKind::NotInstalled,
                     "PP-OCR model files missing: " + missing +
                         " (scripts/setup-ppocr-models installs them)");
  }
  return files;
}

}  // namespace pixdoc::ppocr
