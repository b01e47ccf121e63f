// Changes below watched folders as the kernel reports them (inotify): a
// file closed after writing, written to, moved in, made, removed or moved
// away; a folder made, removed or moved. One descriptor for all the
// folders, closed with its owner.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/os/file_descriptor.h"

namespace pixdoc::os {

enum class FolderEventKind {
  Written,             // a file's contents were written (it is open still)
  Changed,             // an entry's attributes changed (times, permissions, links)
  ClosedAfterWriting,  // a file open for writing was closed
  MovedIn,             // an entry was renamed into the folder
  Made,                // an entry was made in the folder
  Removed,             // an entry was removed
  MovedAway,           // an entry was renamed away from the folder
  FolderGone,          // the watched folder itself was removed or moved
  Overflow,            // events were lost: the folders must be looked at again
};

struct FolderEvent {
  FolderEventKind kind = FolderEventKind::Written;
  std::string folder;  // the watched folder, ending with "/"; empty for Overflow
  std::string name;    // the entry's name in it; empty for FolderGone and Overflow
  bool isFolder = false;
};

class FolderEvents {
 public:
  // Opens the kernel's event queue; Failure() tells why it could not be.
  FolderEvents();
  FolderEvents(const FolderEvents&) = delete;
  FolderEvents& operator=(const FolderEvents&) = delete;

  // 0, or the error number of the queue that could not be opened.
  [[nodiscard]] int Failure() const { return failure_; }

  // Starts reporting the entries of `folder` (ending with "/"); 0 or the
  // error number (ENOSPC: the user's limit of watched folders is reached).
  [[nodiscard]] int Watch(const std::string& folder);

  // Waits at most timeoutMs (negative: without limit) for changes, or until
  // SIGINT or SIGTERM arrives or os::IsTerminating() is set; the wait is
  // begun with both signals held back, so one that arrives just before it
  // still ends it. Returns the changes that came, in order.
  [[nodiscard]] std::vector<FolderEvent> Wait(int timeoutMs);

 private:
  std::vector<FolderEvent> ReadPending();

  FileDescriptor fd_;
  int failure_ = 0;
  std::map<int, std::string> folders_;  // by watch descriptor
};

// Waits at most timeoutMs (negative: without limit) for SIGINT, SIGTERM or
// os::IsTerminating(), as FolderEvents::Wait does without a queue.
void WaitForEnd(int timeoutMs);

// Whether the kernel reports changes made to files of `folder` by other
// machines: false on network file systems (NFS, SMB/CIFS, FUSE mounts such
// as sshfs, 9p), whose changes made elsewhere never reach the queue.
[[nodiscard]] bool FolderReportsChanges(const std::string& folder);

}  // namespace pixdoc::os
