// Tests and changes on the disk: existence, kinds, sizes, deletion with
// retries, folder creation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "src/util/error.h"

namespace pixdoc {

// Marker of FileSize64 for "size not known": all 64 bits set.
inline constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

// True when a directory search for the path finds any entry: files, folders,
// and wildcard patterns (*, ?) in the last component that match something.
// The path is not trimmed.
[[nodiscard]] bool EntryExists(std::string_view path);

[[nodiscard]] bool FolderExists(std::string_view path);

// 0 nothing there (or unreadable), 1 a file, 2 a folder; blanks trimmed first.
[[nodiscard]] int PathKind(std::string_view path);

struct FileSizeOptions {
  // Nothing there gives 0 instead of kUnknownSize.
  bool missingAsZero = false;
  // Nothing there raises "文件不存在!" + path.
  bool mustExist = false;
};

// The size of the file; a folder counts as 0.
[[nodiscard]] std::uint64_t FileSize64(std::string_view path, FileSizeOptions options);

// A read-only file is one without write permission for its owner.
[[nodiscard]] bool IsReadOnly(std::string_view path);
// True when the read-only state now is the one asked for.
bool SetReadOnly(std::string_view path, bool readOnly);

// The number of deletions every caller tries before giving up.
inline constexpr int kDeleteAttempts = 3;

struct DeleteFileOptions {
  // Raise: "文件删除失败\r\n" + path when the file stays.
  OnFailure onFailure = OnFailure::ReturnFalse;
  // Deletions tried, 100 ms apart, before the file counts as staying.
  int attempts = kDeleteAttempts;
};

// Deletes a file, pumping messages between steps; a missing file (or an
// empty path) is already deleted. The result matters only with
// OnFailure::ReturnFalse, so it may be ignored where a file that stays is
// left for a later clean-up.
bool DeleteFileRetry(std::string_view path, DeleteFileOptions options);

// Deletes the folder and everything in it (never the file-system root).
// OnFailure::Raise: "路径删除失败!\r\n" + folder when it stays.
bool DeleteFolderTree(std::string_view folder, OnFailure onFailure);

struct EnsureFolderOptions {
  // An existing folder is emptied and made again.
  bool replaceExisting = false;
  // Raise: "目录为空!", or "目录已存在,不能被覆盖!" / "目录不能被建立!" +
  // "\r\n" + folder.
  OnFailure onFailure = OnFailure::ReturnFalse;
  // When given, emptied; with ReturnFalse it then receives "目录为空!",
  // "目录已存在,不能被覆盖!" or "目录不能被建立!" on failure. With Raise the
  // error carries the message and this stays empty.
  std::string* message = nullptr;
};

// Makes sure the folder exists, creating the folders above it as needed.
// A failure is told one way, the one `onFailure` asks for: false with the
// message, or the raised error.
bool EnsureFolder(std::string_view folder, const EnsureFolderOptions& options);
// EnsureFolder(FolderOf(filePath), options).
bool EnsureFolderOf(std::string_view filePath, const EnsureFolderOptions& options);

}  // namespace pixdoc
