// The run driver's front end on a terminal: the logs are kept for saving and
// printed as they grow (the unqualified log marked), the progress goes to the
// live progress line, and the settings and masks are the command line's.
#pragma once

#include <string>
#include <vector>

#include "cli/terminal.h"
#include "src/run/run_driver.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc::cli {

// Marks the lines of the unqualified log among the printed lines.
inline constexpr const char* kUnqualifiedMark = "[不合格] ";

struct TerminalLogKeeping {
  // Keep the log lines for the driver to save (a run); a watch keeps its
  // logs on the disk, and holding them here would grow without end.
  bool keepLogs = true;
};

class TerminalFrontEnd : public RunFrontEnd {
 public:
  TerminalFrontEnd(Terminal& terminal, const ConversionSettings& settings, std::string masks,
                   bool printLogs, TerminalLogKeeping keeping = {});

  void ClearLog(RunLog log) override;
  void AppendLog(RunLog log, const std::string& line) override;
  std::vector<std::string> LogLines(RunLog log) const override;
  void SetStatusText(const std::string& text) override;
  std::string IdleStatusText() const override;
  void SetProgressMax(int maximum) override;
  void SetProgressPosition(int position) override;
  void SelectTab(int index) override;
  ConversionSettings ReadSettings() override;
  std::string MaskListText() const override;
  void ImageStarting(int index, int count, const std::string& path) override;
  void ImagesFinished(int done, int count) override;

 private:
  Terminal& terminal_;
  const ConversionSettings settings_;
  const std::string masks_;
  const bool printLogs_;
  const bool keepLogs_;
  std::vector<std::string> qualified_;
  std::vector<std::string> unqualified_;
  int done_ = 0;              // images finished so far
  std::string currentName_;   // the image started last
};

}  // namespace pixdoc::cli
