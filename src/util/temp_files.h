// The program's temporary folder: StateFolder() + "temp_" + the executable's
// name + "/" (beside the program, or in the state folder when the program's
// folder is not writable); computed at process start, created on demand,
// deleted at process end. And the names of temporary files in it.
#pragma once

#include <string>
#include <string_view>

namespace pixdoc {

// Fixes the temporary folder from the executable's name (ProcessStart calls it).
void InitTempFolder();

// Puts the temporary folder elsewhere (tests); empty text goes back to the
// computed one. Process-wide.
void SetTempFolder(std::string_view folder);

// The temporary folder, ending with "/", plus subFolder + "/" when given.
// create: make it when missing, private to this user (0700); raises
// "文件夹创建失败!\r\n" + folder + "," + the reason when it cannot be made or
// is not this user's own folder.
std::string TempFolder(bool create, std::string_view subFolder = {});

// folder + "qhsoft_temp_" + prefix + yyyyMMddhhnnss + "_" + process id + "_" + n + suffix,
// n the first counter for which EntryExists is false. Unique only against
// files already on the disk: create the file before asking for the next name.
[[nodiscard]] std::string UniqueTempName(std::string_view folder, std::string_view prefix,
                           std::string_view suffix);

// UniqueTempName(TempFolder(true), prefix, suffix).
[[nodiscard]] std::string NewTempFile(std::string_view prefix, std::string_view suffix);

}  // namespace pixdoc
