// Where the rewritten PP-OCR networks and their character list are, and
// which of them a folder holds.
#pragma once

#include <filesystem>
#include <vector>

namespace pixdoc::ppocr {

// $PIXDOC_PPOCR_DIR when it is set and not empty, else /usr/share/pixdoc/ppocr
// (where scripts/setup-ppocr-models and the package install them).
[[nodiscard]] std::filesystem::path DefaultModelFolder();

// One recogniser network: its input is 1 x 3 x 48 x width.
struct RecogniserFile {
  int width = 0;
  std::filesystem::path path;
};

struct ModelFiles {
  std::filesystem::path detector;                // det.onnx
  std::filesystem::path characters;              // ppocr_keys_v1.txt
  std::vector<RecogniserFile> recognisers;       // rec_<width>.onnx, narrowest first
};

// The widths the set-up makes, one recogniser each.
[[nodiscard]] const std::vector<int>& RecogniserWidths();

// The files of `folder`; throws PpocrError(NotInstalled) naming every file
// that is missing (or the folder, when it is missing itself).
[[nodiscard]] ModelFiles FindModelFiles(const std::filesystem::path& folder);

}  // namespace pixdoc::ppocr
