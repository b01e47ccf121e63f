// Which program wrote a run's journal or plan: its version and its build
// (a digest of the sources it was built from). A run resumed by another
// build may convert differently with the same settings text; such a resume
// is allowed only when the journal states every setting this build knows.
#pragma once

#include <optional>
#include <string>

namespace pixdoc {

// "2.01 0123456789abcdef": the version and the build.
[[nodiscard]] std::string ProgramBuild();

// Why the settings `settingsText` written by the program `writtenBy`
// (ProgramBuild of that program) into a file of the kind `what`
// ("转换记录", "转换计划") cannot be taken to mean for this build what they
// meant for that one: nothing when it is this build, or when the text
// states every setting this build knows (the values are then compared as
// any settings are). Else what + "由pixdoc " + writtenBy + "写成,本程序为pixdoc " +
// this build + ",它没有写明设置" + the names + ",无法证明设置相同".
[[nodiscard]] std::optional<std::string> OtherBuildReason(const std::string& what,
                                                          const std::string& writtenBy,
                                                          const std::string& settingsText);

}  // namespace pixdoc
