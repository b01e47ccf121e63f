/*
 * Routes the free progress functions to one process-wide ProgressDisplay. The display is held in a
 * shared pointer guarded by a mutex, and each call copies it under the lock and calls it outside.
 * With no display installed, every call does nothing.
 */
#include "src/util/progress.h"

#include <mutex>
#include <utility>

namespace pixdoc {
namespace {

std::mutex displayMutex;
// A function-local static, so it is built on first use rather than during static initialisation.
std::shared_ptr<ProgressDisplay>& Display() {
  static std::shared_ptr<ProgressDisplay> display;
  return display;
}

// A copy, so that a display may replace itself while one of its calls runs.
std::shared_ptr<ProgressDisplay> CurrentDisplay() {
  std::lock_guard lock(displayMutex);
  return Display();
}

}  // namespace

void SetProgressDisplay(std::shared_ptr<ProgressDisplay> display) {
  std::lock_guard lock(displayMutex);
  Display() = std::move(display);
}

void ShowProgress(std::string_view title, std::string_view detail, const ProgressLook& look) {
  if (auto display = CurrentDisplay()) display->Show(title, detail, look);
}

void SetProgressTitle(std::string_view text, bool repaintNow) {
  if (auto display = CurrentDisplay()) display->SetTitle(text, repaintNow);
}

void SetProgressDetail(std::string_view text, bool repaintNow) {
  if (auto display = CurrentDisplay()) display->SetDetail(text, repaintNow);
}

void CloseProgress() {
  if (auto display = CurrentDisplay()) display->Close();
}

}  // namespace pixdoc
