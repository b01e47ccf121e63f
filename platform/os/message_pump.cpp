/*
 * Keeps one process-wide pump hook and one termination flag; PumpMessages calls whatever
 * SetPumpHook last installed, and the flag is read and written without a lock.
 */
#include "platform/os/message_pump.h"

#include <atomic>
#include <utility>

namespace pixdoc::os {
namespace {
std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}
std::atomic<bool> terminating{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "SetTerminating is called from signal handlers");
}  // namespace

void SetPumpHook(std::function<void()> hook) { Hook() = std::move(hook); }

void PumpMessages() {
  // An empty hook, as before any SetPumpHook, tests false, so nothing runs.
  if (auto& hook = Hook()) hook();
}

void SetTerminating(bool value) { terminating = value; }
bool IsTerminating() { return terminating; }

}  // namespace pixdoc::os
