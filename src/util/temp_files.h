// The program's temporary folder ("temp_" + program name beside the program,
// or in the state folder when the program folder is not writable) and the
// names of temporary files in it.
#pragma once

#include <string>
#include <string_view>

namespace pixdoc {

// The temporary folder, ending with "/", plus subFolder + "/" when given.
// create: make it when missing; raises "文件夹创建失败!\r\n" + folder.
std::string TempFolder(bool create, std::string_view subFolder = {});

// folder + "qhsoft_temp_" + prefix + yyyyMMddhhnnss + "_" + process tag + "_" + n + suffix,
// n the first counter for which EntryExists is false.
std::string UniqueTempName(std::string_view folder, std::string_view prefix,
                           std::string_view suffix);

// UniqueTempName(TempFolder(true), prefix, suffix).
std::string NewTempFile(std::string_view prefix, std::string_view suffix);

}  // namespace pixdoc
