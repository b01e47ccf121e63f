/*
 * Implements TQhStoreFile, a compressed payload that can be deployed to a path. NeedsExtract asks
 * for a write unless the target has content and the version record's entry under FileName, padded,
 * is at least SoftVer; with a Digest, the copy must also be intact. ExtractTo makes the folder,
 * deletes the old target, inflates in memory, writes the file with its mode, and only then records
 * the version. If writing fails after the deletion, the target is missing, so the next
 * NeedsExtract asks for it again whatever the record says.
 */
#include "src/store/qh_store_file.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/os/message_pump.h"
#include "src/store/deployment_folder.h"
#include "src/store/payload_inflate.h"
#include "src/store/version_record.h"
#include "src/util/error.h"
#include "src/util/whole_file_write.h"

namespace pixdoc {
namespace fs = std::filesystem;

namespace {

// This matches the 8-character versions that PadVersion builds and compares.
constexpr std::size_t kVersionLength = 8;
constexpr int kDeleteAttempts = 3;

// Every byte up to the space character counts as blank, so tabs and line ends such as "\r\n" are
// trimmed too.
std::string TrimBlanksLocal(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

std::string FolderOfTarget(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  // The result keeps the trailing slash, so a record name can be appended directly. A target with
  // no slash gives an empty folder, and the record becomes a bare relative name.
  return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

bool EntryPresent(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A regular file with content; folders and empty files do not count.
bool HasContent(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a non-empty regular file counts as having content.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

void ClearReadOnly(const std::string& path) {
  struct stat info {};
  // lstat does not follow links. Only a regular file lacking owner write gets S_IWUSR added,
  // keeping its other bits.
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR))
    ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
}

void RequireFileName(std::string& fileName) {
  fileName = TrimBlanksLocal(fileName);
  if (fileName.empty()) throw Error("FileName不能为空!");
}

void DeleteOldTarget(const std::string& target) {
  // There are up to three tries, with a 100 ms wait before the second and third. The loop stops as
  // soon as the entry is gone; if it is still present afterwards, Error is raised.
  for (int attempt = 1; attempt <= kDeleteAttempts && EntryPresent(target); ++attempt) {
    if (attempt > 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    os::PumpMessages();
    ClearReadOnly(target);
    std::error_code ec;
    fs::remove(target, ec);
    os::PumpMessages();
  }
  if (EntryPresent(target)) throw Error("文件删除失败!" + target);
}

}  // namespace

// PadVersion("") gives "00000000", the lowest version possible.
TQhStoreFile::TQhStoreFile() : SoftVer(PadVersion("")) {}

void TQhStoreFile::SetFileData(std::span<const std::uint8_t> payload) {
  data_.assign(payload.begin(), payload.end());
}

void TQhStoreFile::SetDataFile(const std::string& name) {
  dataFile_ = name;
  FileName = name;
}

std::string TQhStoreFile::PadVersion(const std::string& text) {
  std::string version = TrimBlanksLocal(text);
  if (version.size() > kVersionLength) version.resize(kVersionLength);
  // " 2018 " becomes "00002018", and "2018110299" is cut to "20181102". Equal lengths make the
  // string comparison in NeedsExtract order versions digit by digit.
  if (version.size() < kVersionLength) version.insert(0, kVersionLength - version.size(), '0');
  return version;
}

bool TQhStoreFile::NeedsExtract(const std::string& target) {
  RequireFileName(FileName);
  bool needed = true;
  const std::string record = FolderOfTarget(target) + kVersionRecordName;
  // The record is consulted only for a non-empty regular target with a record beside it; otherwise
  // the target is always written.
  if (HasContent(target) && EntryPresent(record)) {
    try {
      const std::optional<std::string> recorded = ReadRecordedVersion(record, FileName);
      if (recorded) {
        const std::string version = TrimBlanksLocal(*recorded);
        // std::string compares as unsigned characters, as the record's rule asks.
        if (!version.empty() && PadVersion(version) >= PadVersion(SoftVer)) needed = false;
      }
    } catch (...) {
      // An unreadable record only means the file is written again.
    }
  }
  // The costly whole-file hash runs only when the record already says the copy is current. A
  // mismatch overrides the record.
  if (!needed && Digest && !IsIntactCopy(target, *Digest)) needed = true;
  return needed;
}

void TQhStoreFile::ExtractTo(const std::string& target) {
  RequireFileName(FileName);

  const std::string folder = FolderOfTarget(target);
  if (!folder.empty()) {
    // The folder must exist and pass its checks before the old target is deleted or anything is
    // written.
    EnsureDeploymentFolder(folder, "文件夹创建失败!\r\n" + folder + ",");
    os::PumpMessages();
  }

  DeleteOldTarget(target);

  // Inflate completely before the target is created: a damaged payload
  // leaves no target at all rather than a truncated program that a later
  // "is it there?" test would take for a good one.
  std::vector<std::uint8_t> content;
  try {
    content = InflatePayload(data_);
  } catch (const Error&) {
    throw Error("文件解压失败!" + target);  // the user is told which file, not zlib's reason
  }
  const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
  // WriteWholeFile receives the mode, so the written file is 0755 or 0644.
  WriteWholeFile(target, bytes, Executable ? 0755 : 0644, "文件写入失败!" + target + ",");

  // The record is updated only after the target is in place, so it never vouches for a write that
  // failed.
  WriteRecordedVersion(folder + kVersionRecordName, FileName, PadVersion(SoftVer));
  os::PumpMessages();
}

}  // namespace pixdoc
