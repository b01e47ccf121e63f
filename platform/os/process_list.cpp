#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/os/child_process.h"

namespace pixdoc::os {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool AllDigits(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

// A process that has ended but is not yet reaped by its parent still
// answers kill(pid, 0); its state letter in /proc says it is a zombie.
bool Alive(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return true;
  return text[close + 2] != 'Z' && text[close + 2] != 'X';
}

}  // namespace

std::vector<pid_t> ProcessesRunning(const std::string& executable) {
  std::vector<pid_t> found;
  // Compared by file identity, so links and relative spellings of the path
  // name the same program.
  struct stat wanted {};
  if (executable.empty() || stat(executable.c_str(), &wanted) != 0) return found;
  std::unique_ptr<DIR, DirCloser> proc(opendir("/proc"));
  if (!proc) return found;
  const uid_t me = getuid();
  while (dirent* entry = readdir(proc.get())) {
    if (!AllDigits(entry->d_name)) continue;
    std::string base = std::string("/proc/") + entry->d_name;
    struct stat owner {};
    if (stat(base.c_str(), &owner) != 0 || owner.st_uid != me) continue;
    struct stat exe {};
    if (stat((base + "/exe").c_str(), &exe) != 0) continue;
    if (exe.st_dev == wanted.st_dev && exe.st_ino == wanted.st_ino) {
      found.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
    }
  }
  return found;
}

void TerminateProcess(pid_t pid) {
  if (pid <= 0 || pid == getpid()) return;
  if (kill(pid, SIGTERM) != 0) return;
  for (int i = 0; i < 50; ++i) {
    if (!Alive(pid)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
}

}  // namespace pixdoc::os
