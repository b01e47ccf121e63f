#include "terminal_front_end.h"

#include <utility>

#include "util/paths.h"

namespace pixdoc::cli {

TerminalFrontEnd::TerminalFrontEnd(Terminal& terminal, const ConversionSettings& settings,
                                   std::string masks, bool printLogs)
    : terminal_(terminal), settings_(settings), masks_(std::move(masks)), printLogs_(printLogs) {}

void TerminalFrontEnd::ClearLog(RunLog log) {
  (log == RunLog::Qualified ? qualified_ : unqualified_).clear();
}

void TerminalFrontEnd::AppendLog(RunLog log, const std::string& line) {
  if (log == RunLog::Qualified) {
    qualified_.push_back(line);
    if (printLogs_) terminal_.PrintLogLine(line);
  } else {
    unqualified_.push_back(line);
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

void TerminalFrontEnd::ImageStarting(int index, int count, const std::string& path) {
  if (printLogs_) terminal_.ShowProgress(index - 1, count, FileNameOf(path, true));
}

}  // namespace pixdoc::cli
