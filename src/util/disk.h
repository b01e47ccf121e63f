// Tests and changes on the disk: existence, kinds, sizes, deletion with
// retries, folder creation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pixdoc {

// Marker of FileSize64 for "size not known": all 64 bits set.
inline constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

// True when a directory search for the path finds any entry: files, folders,
// and wildcard patterns (*, ?) in the last component that match something.
// The path is not trimmed.
bool EntryExists(std::string_view path);

bool FolderExists(std::string_view path);

// 0 nothing there (or unreadable), 1 a file, 2 a folder; blanks trimmed first.
int PathKind(std::string_view path);

// missingAsZero: the result starts as 0 instead of kUnknownSize.
// mustExist: raises "文件不存在!" + path when nothing is there.
std::uint64_t FileSize64(std::string_view path, bool missingAsZero, bool mustExist);

// A read-only file is one without write permission for its owner.
bool IsReadOnly(std::string_view path);
bool SetReadOnly(std::string_view path, bool readOnly);

// Deletes a file, up to `attempts` tries 100 ms apart, pumping messages
// between steps. Raises "文件删除失败\r\n" + path when asked.
bool DeleteFileRetry(std::string_view path, bool raiseOnFailure, int attempts);

// Raises "路径删除失败!\r\n" + folder when asked.
bool DeleteFolderTree(std::string_view folder, bool raiseOnFailure, bool showProgress);

// message receives "目录为空!", "目录已存在,不能被覆盖!" or "目录不能被建立!".
bool EnsureFolder(std::string_view folder, std::string& message, bool replace,
                  bool raiseOnFailure);
bool EnsureFolderOf(std::string_view filePath, std::string& message, bool replace,
                    bool raiseOnFailure);

}  // namespace pixdoc
