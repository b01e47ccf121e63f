// Progress operations that long steps (the folder search) call. The window
// front end installs its progress window; the default does nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pixdoc {

// How the progress display appears when it is shown.
struct ProgressLook {
  // Partly transparent.
  bool seeThrough = false;
  // The owner window takes no input while the display is up.
  bool disableOwner = false;
  // The second line (the detail) is shown.
  bool showDetail = false;
};

class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  virtual void Show(std::string_view title, std::string_view detail, const ProgressLook& look) = 0;
  virtual void SetTitle(std::string_view text, bool repaintNow) = 0;
  virtual void SetDetail(std::string_view text, bool repaintNow) = 0;
  virtual void Close() = 0;
};

// Installs the process-wide display (nullptr: the silent default).
void SetProgressDisplay(std::shared_ptr<ProgressDisplay> display);

void ShowProgress(std::string_view title, std::string_view detail, const ProgressLook& look);
void SetProgressTitle(std::string_view text, bool repaintNow = false);
void SetProgressDetail(std::string_view text, bool repaintNow = false);
void CloseProgress();

// "1小时1分钟", "1秒", "0毫秒" ...
[[nodiscard]] std::string FormatElapsed(long long milliseconds);

}  // namespace pixdoc
