// Each run's own temporary folder below the program's shared one, and the
// removal of those that runs killed without their clean-up (SIGKILL, a power
// cut) left behind.
#pragma once

#include <string>
#include <string_view>

namespace pixdoc {

// The name of the file in a run's folder that says which process owns it:
// "<pid> <start time>", the start time as in field 22 of /proc/<pid>/stat.
// A process id alone is not enough, since ids are reused.
inline constexpr const char* kRunOwnerFileName = "owner";

// Makes sharedFolder (private, 0700) when missing, removes the stale run
// folders in it (RemoveStaleRunFolders), then makes this run's folder
// sharedFolder + prefix + "_" + pid + "_" + six characters from mkdtemp,
// private, with its owner file. Returns it, ending with "/". Raises
// "文件夹创建失败!\r\n" + folder + "," + the reason.
[[nodiscard]] std::string MakeRunTempFolder(const std::string& sharedFolder,
                                            std::string_view prefix);

// Removes each folder prefix + "_<pid>..." in sharedFolder that belongs to
// this user (never another user's, never a symbolic link) and whose owner
// process no longer runs: no process has the recorded id, or the one that
// has it started at another time. A folder without a readable owner file is
// judged by the id in its name alone, and kept while a process of that id
// runs. Nothing is removed where /proc cannot be read. Errors are ignored:
// what cannot be removed now is tried next time.
void RemoveStaleRunFolders(const std::string& sharedFolder, std::string_view prefix);

}  // namespace pixdoc
