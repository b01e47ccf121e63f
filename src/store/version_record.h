// The version records "QhStoreFile.ini": one ini file per folder of stored
// files, one section per file, key "ver". Sections and keys are matched
// without regard to ASCII case, as Windows ini files are.
#pragma once

#include <optional>
#include <string>

namespace pixdoc {

// The "ver" value of `section` in recordFile, or nothing when the file cannot
// be read. A missing section or key reads as empty text.
std::optional<std::string> ReadRecordedVersion(const std::string& recordFile,
                                               const std::string& section);

// Sets "ver" of `section`, keeping every other section, key and comment and
// their order. The file is replaced whole through a temporary name, so a
// failed write leaves the old record. Raises "文件写入失败!" + recordFile.
void WriteRecordedVersion(const std::string& recordFile, const std::string& section,
                          const std::string& version);

}  // namespace pixdoc
