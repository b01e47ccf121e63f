/*
 * Names this program's build and decides whether settings text that another build wrote can still
 * be compared with this build's settings.
 */
#include "src/run/program_build.h"

#include <vector>

#include "pixdoc_build.h"
#include "pixdoc_version.h"
#include "src/run/settings_record.h"

namespace pixdoc {

std::string ProgramBuild() { return std::string(kPixdocVersion) + " " + kPixdocBuild; }

std::optional<std::string> OtherBuildReason(const std::string& what,
                                            const std::string& writtenBy,
                                            const std::string& settingsText) {
  const std::string self = ProgramBuild();
  if (writtenBy == self) return std::nullopt;
  const std::vector<std::string> unstated = UnstatedSettings(settingsText);
  // Text from another build passes when it names every setting this build knows; its values are
  // then compared like any others.
  if (unstated.empty()) return std::nullopt;
  std::string names;
  for (const std::string& name : unstated) names += (names.empty() ? "" : ",") + name;
  return what + "由pixdoc " + writtenBy + "写成,本程序为pixdoc " + self + ",它没有写明设置" +
         names + ",无法证明设置相同";
}

}  // namespace pixdoc
