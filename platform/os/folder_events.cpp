#include "platform/os/folder_events.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/os/message_pump.h"

namespace pixdoc::os {

namespace {

constexpr std::uint32_t kWatchedChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_TO |
                                          IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                          IN_MOVE_SELF;

FolderEventKind KindOf(std::uint32_t mask) {
  if ((mask & IN_CLOSE_WRITE) != 0) return FolderEventKind::ClosedAfterWriting;
  if ((mask & IN_MOVED_TO) != 0) return FolderEventKind::MovedIn;
  if ((mask & IN_CREATE) != 0) return FolderEventKind::Made;
  if ((mask & IN_DELETE) != 0) return FolderEventKind::Removed;
  if ((mask & IN_MOVED_FROM) != 0) return FolderEventKind::MovedAway;
  if ((mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
    return FolderEventKind::FolderGone;
  }
  if ((mask & IN_ATTRIB) != 0) return FolderEventKind::Changed;
  return FolderEventKind::Written;
}

// Waits at most timeoutMs (negative: without limit) until `fd` (none when
// negative) is readable or SIGINT or SIGTERM arrives. Both signals are held
// back from before os::IsTerminating is looked at until ppoll lets them
// through, so one that comes in between still ends the wait.
void WaitReadable(int fd, int timeoutMs) {
  sigset_t held;
  sigset_t before;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &held, &before);
  if (!IsTerminating()) {
    pollfd queue{.fd = fd, .events = POLLIN, .revents = 0};
    timespec limit{.tv_sec = timeoutMs / 1000, .tv_nsec = (timeoutMs % 1000) * 1000000L};
    (void)::ppoll(fd < 0 ? nullptr : &queue, fd < 0 ? 0 : 1, timeoutMs < 0 ? nullptr : &limit,
                  &before);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

FolderEvents::FolderEvents() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (!fd_.IsOpen()) failure_ = errno;
}

int FolderEvents::Watch(const std::string& folder) {
  if (!fd_.IsOpen()) return failure_;
  const int wd = ::inotify_add_watch(fd_.Get(), folder.c_str(), kWatchedChanges | IN_ONLYDIR);
  if (wd < 0) return errno;
  folders_[wd] = folder;
  return 0;
}

std::vector<FolderEvent> FolderEvents::Wait(int timeoutMs) {
  if (!fd_.IsOpen()) return {};
  WaitReadable(fd_.Get(), timeoutMs);
  return ReadPending();
}

void WaitForEnd(int timeoutMs) { WaitReadable(-1, timeoutMs); }

std::vector<FolderEvent> FolderEvents::ReadPending() {
  std::vector<FolderEvent> events;
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(fd_.Get(), buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        events.push_back({.kind = FolderEventKind::Overflow});
        continue;
      }
      const auto folder = folders_.find(event.wd);
      if (folder == folders_.end()) continue;
      FolderEvent change{.kind = KindOf(event.mask),
                         .folder = folder->second,
                         .name = event.len > 0 ? std::string(name) : std::string(),
                         .isFolder = (event.mask & IN_ISDIR) != 0};
      if (change.kind == FolderEventKind::FolderGone) {
        // A folder moved keeps its watch under a name that is no longer
        // its own: it is dropped, and the folder is met again where it went.
        // A removed one the kernel drops itself.
        if ((event.mask & IN_MOVE_SELF) != 0) (void)::inotify_rm_watch(fd_.Get(), event.wd);
        folders_.erase(folder);
      }
      events.push_back(std::move(change));
    }
  }
  return events;
}

bool FolderReportsChanges(const std::string& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return true;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:      // NFS
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x517BUL:      // SMB
    case 0x65735546UL:  // FUSE
    case 0x01021997UL:  // 9p
    case 0x564C414EUL:  // NCP
    case 0x73757245UL:  // Coda
    case 0x19830326UL:  // FhGFS / BeeGFS
    case 0x0BD00BD0UL:  // Lustre
    case 0x47504653UL:  // GPFS
    case 0x00C36400UL:  // Ceph
      return false;
    default:
      return true;
  }
}

}  // namespace pixdoc::os
