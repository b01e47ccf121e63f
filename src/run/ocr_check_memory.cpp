#include "src/run/ocr_check_memory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/ocrengine/ocr_languages.h"
#include "platform/ocrengine/vertical_text.h"
#include "platform/os/file_descriptor.h"
#include "src/ocr/page/recognizer.h"
#include "src/settings/conversion_settings.h"
#include "src/store/sha256.h"
#include "src/util/error.h"
#include "src/util/regular_file.h"
#include "src/util/whole_file_write.h"

namespace pixdoc {
namespace {

// The check reads its sample page in this row of the language list.
constexpr int kCheckLanguage = 0;
constexpr std::size_t kMaxMemoryBytes = 4096;
constexpr const char* kMemoryHeader = "pixdoc OCR check passed 2\n";

std::optional<std::string> FileDigest(const std::string& path) {
  const os::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) return std::nullopt;
  Sha256 hasher;
  std::array<char, 1 << 16> buffer{};
  while (true) {
    const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    hasher.Update(buffer.data(), static_cast<std::size_t>(got));
  }
  return HexDigest(hasher.Finish());
}

}  // namespace

std::string OcrCheckMemoryFile(const std::string& folder) { return folder + "ocr_check.txt"; }

std::optional<std::string> OcrCheckKey(const std::string& helperFile, int languageCode) {
  const std::optional<std::string> digest = FileDigest(helperFile);
  if (!digest) return std::nullopt;
  // The check's own model, the run's language's, and the vertical models it
  // also asks for.
  std::vector<std::string> models{ocrengine::ModelName(ocr::OcrLanguageId(kCheckLanguage))};
  const std::string language = ocrengine::ModelName(ocr::OcrLanguageId(languageCode));
  if (!language.empty() && language != models.front()) models.push_back(language);
  for (int code = kOcrLanguageRange.minimum; code <= kOcrLanguageRange.maximum; ++code) {
    const std::string vertical = ocrengine::VerticalModelName(ocr::OcrLanguageId(code));
    if (!vertical.empty() && std::find(models.begin(), models.end(), vertical) == models.end()) {
      models.push_back(vertical);
    }
  }
  std::string key = std::string(kMemoryHeader) + "helper " + helperFile + " " + *digest + "\n" +
                    "language " + std::to_string(kCheckLanguage) + "\n";
  // A model is known by what it holds: a file replaced by another of the
  // same size and time (another language's model padded out) checks again.
  for (const std::string& name : models) {
    const std::string model = ocrengine::TessdataFolder() + name + ".traineddata";
    struct stat info {};
    if (::stat(model.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const std::optional<std::string> modelDigest = FileDigest(model);
    if (!modelDigest) return std::nullopt;
    key += "model " + model + " " + std::to_string(info.st_size) + " " + *modelDigest + "\n";
  }
  return key;
}

bool OcrCheckRemembered(const std::string& folder, const std::string& key) {
  const RegularFileText file =
      ReadRegularFile(OcrCheckMemoryFile(folder), "OCR检查记录文件", kMaxMemoryBytes + 1);
  return file.failure.empty() && !file.missing && file.text == key;
}

void RememberOcrCheck(const std::string& folder, const std::string& key) {
  try {
    WriteWholeFile(OcrCheckMemoryFile(folder), key, 0644, "");
  } catch (const Error&) {
    // Not remembered: the next run checks again.
  }
}

}  // namespace pixdoc
