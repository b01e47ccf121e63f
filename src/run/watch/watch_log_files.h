// The two log files of a watched folder, kept on the disk as the watch
// goes: begun again whole from the watch's journal when it starts (so a
// watch that was killed leaves no line too many or too few once it is
// started again), then every line appended to its file as the image ends,
// and shown by the front end. Nothing is kept in memory: a watch may run
// for months.
#pragma once

#include <string>
#include <vector>

#include "platform/os/file_descriptor.h"
#include "src/run/run_driver.h"
#include "src/run/run_results.h"

namespace pixdoc {

class WatchLogFiles : public RunLogs {
 public:
  // folder: where the two files go, ending with "/".
  WatchLogFiles(RunFrontEnd& frontEnd, const std::string& folder);

  // Writes both files anew with the lines appended so far (through a new
  // file each, as a run saves its logs), then appends from there on;
  // raises "日志保存失败!" + path + "," + reason.
  void Begin();

  // Before Begin: kept for it (the logs of the watch so far, not shown
  // again). After: appended to its file at once, and shown; raises
  // "日志保存失败!" + path + "," + reason when the file cannot take it.
  void Append(RunLog log, const std::string& line) override;
  // The files hold the lines; none are kept here.
  [[nodiscard]] std::vector<std::string> Lines(RunLog) const override { return {}; }

  [[nodiscard]] const std::string& QualifiedPath() const { return qualifiedPath_; }
  [[nodiscard]] const std::string& UnqualifiedPath() const { return unqualifiedPath_; }

 private:
  RunFrontEnd& frontEnd_;
  std::string qualifiedPath_;
  std::string unqualifiedPath_;
  os::FileDescriptor qualified_;
  os::FileDescriptor unqualified_;
  bool begun_ = false;
  std::vector<std::string> earlierQualified_;
  std::vector<std::string> earlierUnqualified_;
};

}  // namespace pixdoc
