#include "src/util/process_lifecycle.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

#include "platform/os/single_instance.h"
#include "src/util/disk.h"
#include "src/util/temp_files.h"

namespace pixdoc {
namespace {

std::atomic<pid_t> requesterPid{0};

}  // namespace

void ServeRequester(pid_t requester) { requesterPid.store(requester); }

// An orphan is adopted by another process: its parent is no longer the one
// it was started by.
bool RequesterAlive() {
  const pid_t requester = requesterPid.load();
  return requester == 0 || ::getppid() == requester;
}

void ProcessStart() {
  InitTempFolder();
  // The date and time formats are fixed in date_time.cpp and need no setup.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

void ProcessEnd() {
  // Every instance shares the temporary folder, so only the instance that
  // owns the lock (or one that never asked for it) may remove it.
  if (os::AskedForSingleInstance() && !os::HoldsSingleInstance()) return;
  try {
    DeleteFolderTree(TempFolder(false), OnFailure::ReturnFalse);
  } catch (...) {
  }
}

}  // namespace pixdoc
