#include "cli/terminal_front_end.h"

#include <utility>

#include "src/util/paths.h"

namespace pixdoc::cli {

TerminalFrontEnd::TerminalFrontEnd(Terminal& terminal, const ConversionSettings& settings,
                                   std::string masks, bool printLogs, TerminalLogKeeping keeping)
    : terminal_(terminal),
      settings_(settings),
      masks_(std::move(masks)),
      printLogs_(printLogs),
      keepLogs_(keeping.keepLogs) {}

void TerminalFrontEnd::ClearLog(RunLog log) {
  (log == RunLog::Qualified ? qualified_ : unqualified_).clear();
}

void TerminalFrontEnd::AppendLog(RunLog log, const std::string& line) {
  if (log == RunLog::Qualified) {
    if (keepLogs_) qualified_.push_back(line);
    if (printLogs_) terminal_.PrintLogLine(line);
  } else {
    if (keepLogs_) unqualified_.push_back(line);
    if (printLogs_) terminal_.PrintLogLine(kUnqualifiedMark + line);
  }
}

std::vector<std::string> TerminalFrontEnd::LogLines(RunLog log) const {
  return log == RunLog::Qualified ? qualified_ : unqualified_;
}

// The status panel's texts say what the progress line already shows.
void TerminalFrontEnd::SetStatusText(const std::string&) {}

std::string TerminalFrontEnd::IdleStatusText() const { return {}; }

void TerminalFrontEnd::SetProgressMax(int) { terminal_.StartClock(); }

void TerminalFrontEnd::SetProgressPosition(int position) {
  // Position 0 after images were converted is the end of the run.
  if (position == 0) terminal_.ClearProgress();
}

void TerminalFrontEnd::SelectTab(int) {}

ConversionSettings TerminalFrontEnd::ReadSettings() { return settings_; }

std::string TerminalFrontEnd::MaskListText() const { return masks_; }

// The progress line counts finished images: with several conversions at
// once, the image started last is not the one after the last finished.
void TerminalFrontEnd::ImageStarting(int, int count, const std::string& path) {
  currentName_ = FileNameOf(path, true);
  if (printLogs_) terminal_.ShowProgress(done_, count, currentName_);
}

void TerminalFrontEnd::ImagesFinished(int done, int count) {
  done_ = done;
  if (printLogs_ && done < count) terminal_.ShowProgress(done_, count, currentName_);
}

}  // namespace pixdoc::cli
