/*
 * Maps the converter's numeric language ids to Tesseract model names through a fixed table. Model
 * files are looked for in the folder named by TESSDATA_PREFIX, or in a default folder.
 */
#include "platform/ocrengine/ocr_languages.h"

#include "platform/os/folder_slash.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pixdoc::ocrengine {
namespace {

struct LanguageRow {
  int id;
  const char* model;
};

constexpr std::array<LanguageRow, 7> kLanguages{{
    {2052, "chi_sim"},
    {1028, "chi_tra"},
    {9, "eng"},
    {18, "kor"},
    {17, "jpn"},
    {25, "rus"},
    {12, "fra"},
}};

}  // namespace

std::string ModelName(int languageId) {
  for (const LanguageRow& row : kLanguages) {
    // The first matching row wins; an id with no row gives an empty name.
    if (row.id == languageId) return row.model;
  }
  return {};
}

std::string TessdataFolder() {
  // An empty TESSDATA_PREFIX counts as unset, so the default folder is used.
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  return os::WithTrailingSlash((prefix != nullptr && *prefix != '\0')
                                   ? std::string(prefix)
                                   : std::string("/usr/share/tesseract-ocr/5/tessdata"));
}

bool EngineInstalled(int languageId) {
  const std::string model = ModelName(languageId);
  if (model.empty()) return false;
  // With the error_code overload, a missing folder or denied access gives false instead of
  // throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(TessdataFolder() + model + ".traineddata", ec);
}

}  // namespace pixdoc::ocrengine
