#include "store/version_record.h"

#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <filesystem>
#include <system_error>

#include "store/whole_file_write.h"
#include "util/error.h"

namespace pixdoc {
namespace {

constexpr const char* kVersionKey = "ver";

// UTF-8, one value per key; "ver=20181102" as Windows writes it, not
// "ver = 20181102".
class RecordIni : public CSimpleIniA {
 public:
  RecordIni() : CSimpleIniA(/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false) {
    SetSpaces(false);
  }
};

}  // namespace

std::optional<std::string> ReadRecordedVersion(const std::string& recordFile,
                                               const std::string& section) {
  RecordIni ini;
  if (ini.LoadFile(recordFile.c_str()) < 0) return std::nullopt;
  return std::string(ini.GetValue(section.c_str(), kVersionKey, ""));
}

void WriteRecordedVersion(const std::string& recordFile, const std::string& section,
                          const std::string& version) {
  const std::string failure = "文件写入失败!" + recordFile;
  RecordIni ini;
  std::error_code ec;
  if (std::filesystem::exists(recordFile, ec)) {
    // Starting afresh over a record we could not read would drop the other
    // files' sections.
    if (ini.LoadFile(recordFile.c_str()) < 0) throw Error(failure);
  }
  if (ini.SetValue(section.c_str(), kVersionKey, version.c_str()) < 0) throw Error(failure);
  std::string text;
  if (ini.Save(text) < 0) throw Error(failure);
  if (!WriteWholeFile(recordFile, text.data(), text.size(), false)) throw Error(failure);
}

}  // namespace pixdoc
