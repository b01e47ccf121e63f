// A file carried inside the program, compressed, that can be written out to a
// given path; a version record beside the written file says whether a copy
// already there is new enough.
//
// Payload format: 4-byte little-endian size U (read as signed 32-bit) of the
// file, then a zlib stream that inflates to exactly U bytes. An empty payload
// stands for an empty file.
//
// "Qh" (as in "qh_", "qhsoft") is the maker's mark. It names the deployment
// root and the version record "QhStoreFile.ini" that every deployed copy
// already carries, so it stays in these names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/store/stored_payloads.h"

namespace pixdoc {

// The record file kept in every folder that receives stored files: one
// section per file name, key "ver".
inline constexpr const char* kVersionRecordName = "QhStoreFile.ini";

class TQhStoreFile {
 public:
  TQhStoreFile();

  // The payload exactly as carried (still compressed); copied in.
  void SetFileData(std::span<const std::uint8_t> payload);

  // Assigning DataFile sets FileName to the same text.
  void SetDataFile(const std::string& name);
  const std::string& DataFile() const { return dataFile_; }

  std::string SoftVer;   // "00000000" after construction
  std::string FileName;  // section of the version record; empty after construction

  // Deployed programs need their run permission: written 0755 instead of
  // 0644, whatever the umask.
  bool Executable = false;

  // What the written file must be. The version record alone cannot tell a
  // damaged, truncated or foreign file from ours (every helper carries the
  // same version), so when the digest is known a target that differs from
  // it, or that others may write to, is written again.
  std::optional<StoredFileDigest> Digest;

  // True when target has to be written: it is missing or empty, or its
  // record is missing, unreadable, blank or older than SoftVer, or (with a
  // Digest) it is not an intact copy (IsIntactCopy of deployment_folder.h).
  // Raises "FileName不能为空!".
  bool NeedsExtract(const std::string& target);

  // Makes the target's folder (EnsureDeploymentFolder of deployment_folder.h;
  // "文件夹创建失败!\r\n" + folder + "," + reason), deletes an old target
  // (3 attempts, read-only cleared; "文件删除失败!" + target), inflates the
  // payload (a damaged payload raises "文件解压失败!" + target and nothing is
  // written), writes the target through a new file and a rename (mode 0755
  // or 0644 exactly; "文件写入失败!" + target + "," + reason), so no
  // half-written file ever carries its name, then records the version.
  // Raises "FileName不能为空!" before anything else.
  void ExtractTo(const std::string& target);

  // Blanks trimmed, cut to 8 characters, "0" put in front up to 8.
  static std::string PadVersion(const std::string& text);

 private:
  std::vector<std::uint8_t> data_;
  std::string dataFile_;
};

}  // namespace pixdoc
