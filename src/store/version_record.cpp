#include "src/store/version_record.h"

#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "src/util/error.h"
#include "src/util/whole_file_write.h"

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

// The record's text, or nothing when it is not a regular file that can be
// read. Read here rather than by the ini library, which sizes its buffer by
// seeking to the end: a folder in the record's place asks it for exabytes.
std::optional<std::string> ReadRecordText(const std::string& recordFile) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(recordFile, ec)) return std::nullopt;
  std::ifstream in(recordFile, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> ReadRecordedVersion(const std::string& recordFile,
                                               const std::string& section) {
  const std::optional<std::string> text = ReadRecordText(recordFile);
  if (!text) return std::nullopt;
  RecordIni ini;
  if (ini.LoadData(*text) < 0) return std::nullopt;
  return std::string(ini.GetValue(section.c_str(), kVersionKey, ""));
}

void WriteRecordedVersion(const std::string& recordFile, const std::string& section,
                          const std::string& version) {
  const std::string failure = "文件写入失败!" + recordFile;
  RecordIni ini;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(recordFile, ec))) {
    // Starting afresh over a record we could not read would drop the other
    // files' sections.
    const std::optional<std::string> old = ReadRecordText(recordFile);
    if (!old || ini.LoadData(*old) < 0) throw Error(failure);
  }
  if (ini.SetValue(section.c_str(), kVersionKey, version.c_str()) < 0) throw Error(failure);
  std::string text;
  if (ini.Save(text) < 0) throw Error(failure);
  try {
    WriteWholeFile(recordFile, text, 0644, failure);
  } catch (const Error&) {
    throw Error(failure);  // the record's message names no reason
  }
}

}  // namespace pixdoc
