#include "run/ocr_check_memory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>

#include "ocr/recognizer.h"
#include "ocrengine/ocr_languages.h"
#include "store/sha256.h"
#include "util/file_descriptor.h"
#include "util/regular_file.h"
#include "util/whole_file_write.h"

namespace pixdoc {
namespace {

// The check reads its sample page in this row of the language list.
constexpr int kCheckLanguage = 0;
constexpr std::size_t kMaxMemoryBytes = 4096;
constexpr const char* kMemoryHeader = "pixdoc OCR check passed 1\n";

std::optional<std::string> FileDigest(const std::string& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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

std::optional<std::string> OcrCheckKey(const std::string& helperFile) {
  const std::optional<std::string> digest = FileDigest(helperFile);
  if (!digest) return std::nullopt;
  const int languageId = ocr::OcrLanguageId(kCheckLanguage);
  const std::string model =
      ocrengine::TessdataFolder() + ocrengine::ModelName(languageId) + ".traineddata";
  struct stat info {};
  if (::stat(model.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return std::string(kMemoryHeader) + "helper " + helperFile + " " + *digest + "\n" +
         "language " + std::to_string(kCheckLanguage) + "\n" + "model " + model + " " +
         std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec) + "\n";
}

bool OcrCheckRemembered(const std::string& folder, const std::string& key) {
  const RegularFileText file =
      ReadRegularFile(OcrCheckMemoryFile(folder), "OCR检查记录文件", kMaxMemoryBytes + 1);
  return file.failure.empty() && !file.missing && file.text == key;
}

void RememberOcrCheck(const std::string& folder, const std::string& key) {
  std::string why;
  (void)WriteWholeFile(OcrCheckMemoryFile(folder), key, 0644, why);
}

}  // namespace pixdoc
