#include "src/run/run_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/os/file_descriptor.h"
#include "platform/os/folder_path.h"
#include "platform/os/folder_slash.h"
#include "platform/os/process_start.h"
#include "src/util/error.h"
#include "src/util/paths.h"
#include "src/util/regular_file.h"

namespace pixdoc {
namespace {

constexpr const char* kFirstLine = "pixdoc run lock";
// Rounds of looking at a lock and taking over a stale one before giving up:
// each round that fails saw another run change the lock meanwhile.
constexpr int kAcquireRounds = 20;

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

// The process's start: with the process id it names one process, also
// after the id has been given to another. Empty when unknown.
std::string ProcessStart(long pid) { return os::ProcessStartTime(pid).value_or(""); }

// Control characters would break the one-field-per-line form.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  return text;
}

std::string RandomHex() {
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto mix = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] ^= static_cast<unsigned char>(mix >> (i * 8));
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

struct Holder {
  std::string text;  // the whole file, compared before a stale lock is removed
  std::string runId;
  std::string host;
  long pid = 0;
  std::string start;
  std::time_t renewed = 0;
  bool planned = false;  // held by a planned run, not by a process
  std::string plan;      // the identity of that run's plan
};

// A planned run's lock names the planning host but no process, and the
// identity of its plan.
std::string HolderText(const std::string& runId, bool planned, const std::string& plan) {
  const long pid = planned ? 0 : static_cast<long>(::getpid());
  return std::string(kFirstLine) + "\nrun=" + OneLine(runId) + "\nhost=" + OneLine(HostName()) +
         "\npid=" + std::to_string(pid) + "\nstart=" + (planned ? "" : ProcessStart(pid)) +
         (planned ? "\nplanned=1" : "") + (plan.empty() ? "" : "\nplan=" + OneLine(plan)) + "\n";
}

// False when nothing could be read (the lock went away meanwhile). An entry
// that is no file (a pipe would hang the reader) raises kRunLockUnreadable.
bool ReadHolder(const std::string& path, Holder& holder) {
  // A lock is a few lines; more is not a lock of ours and is not read on.
  RegularFileText file = ReadRegularFile(path, "运行锁文件", 1024);
  if (file.missing) return false;
  if (file.notAFile) throw Error(kRunLockUnreadable + path + " " + file.failure);
  if (!file.failure.empty()) return false;
  const std::string& text = file.text;
  holder = Holder{};
  holder.text = text;
  holder.renewed = file.modified;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("run=")) holder.runId = line.substr(4);
    if (line.starts_with("host=")) holder.host = line.substr(5);
    if (line.starts_with("pid=")) holder.pid = std::atol(line.c_str() + 4);
    if (line.starts_with("start=")) holder.start = line.substr(6);
    if (line == "planned=1") holder.planned = true;
    if (line.starts_with("plan=")) holder.plan = line.substr(5);
  }
  return true;
}

bool ProcessLives(const Holder& holder) {
  if (holder.pid <= 0) return false;
  if (::kill(static_cast<pid_t>(holder.pid), 0) != 0 && errno == ESRCH) return false;
  const std::string start = ProcessStart(holder.pid);
  return holder.start.empty() || start.empty() || start == holder.start;
}

bool IsStale(const Holder& holder) {
  if (holder.planned) return false;
  if (!holder.host.empty() && holder.host == OneLine(HostName())) return !ProcessLives(holder);
  return std::time(nullptr) - holder.renewed > kForeignStaleSeconds;
}

[[noreturn]] void RaiseNotWritable(const std::string& folder, int error) {
  throw Error(kOutputFolderNotWritable + folder + " (" + std::strerror(error) + ")");
}

// A file with the holder's lines under a private name beside the lock;
// removed when this owner ends.
class PrivateFile {
 public:
  PrivateFile(const std::string& folder, const std::string& text) {
    std::string pattern = folder + kRunLockName + ".XXXXXX";
    os::FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.IsOpen()) RaiseNotWritable(folder, errno);
    path_ = pattern;
    const bool written =
        ::write(fd.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fchmod(fd.Get(), 0644) == 0 && ::fstat(fd.Get(), &info_) == 0;
    const int error = errno;
    fd.Reset();
    if (!written) RaiseNotWritable(folder, error);
  }
  ~PrivateFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;

  [[nodiscard]] const std::string& Path() const { return path_; }
  [[nodiscard]] const struct stat& Info() const { return info_; }
  // NFS may report a link as failed that was made; the file's link count
  // tells the truth.
  [[nodiscard]] bool LinkedTwice() const {
    struct stat now {};
    return ::stat(path_.c_str(), &now) == 0 && now.st_nlink == 2;
  }

 private:
  std::string path_;
  struct stat info_ {};
};

// Moves a lock judged stale aside and removes it, but only when it is still
// the lock that was judged: a run that took it over meanwhile keeps its own.
void RemoveStaleLock(const std::string& folder, const std::string& path, const Holder& judged) {
  std::string aside = folder + kRunLockName + ".stale-XXXXXX";
  if (!os::FileDescriptor(::mkostemp(aside.data(), O_CLOEXEC)).IsOpen()) {
    RaiseNotWritable(folder, errno);
  }
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    ::unlink(aside.c_str());
    return;  // gone already: the next round looks again
  }
  Holder moved;
  if (ReadHolder(aside, moved) && moved.text != judged.text) {
    // Another run's fresh lock: it goes back unless a third run holds the name now.
    (void)::link(aside.c_str(), path.c_str());
  }
  ::unlink(aside.c_str());
}

// A run killed while it took the lock leaves its private file (or a lock it
// had moved aside) beside the lock. Such a file is left over when the
// process it names is gone (a process of this host), or, where no process
// can be asked (another host, a planning run, a file cut before it was
// written), when it has not been touched for kForeignStaleSeconds. What
// cannot be removed now is tried by the next run.
void RemoveLeftLockFiles(const std::string& folder) {
  const std::string prefix = std::string(kRunLockName) + ".";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    Holder holder;
    try {
      if (!ReadHolder(it->path().string(), holder)) continue;
    } catch (const Error&) {
      continue;  // swapped for something else meanwhile: not ours to remove
    }
    const bool askable = holder.pid > 0 && holder.host == OneLine(HostName());
    const bool left = askable ? !ProcessLives(holder)
                              : std::time(nullptr) - holder.renewed > kForeignStaleSeconds;
    if (left) ::unlink(it->path().c_str());
  }
}

std::string Describe(const Holder& holder, const std::string& path) {
  return " 主机:" + holder.host + " 进程:" + std::to_string(holder.pid) + " 运行:" +
         holder.runId + " 锁文件:" + path;
}

}  // namespace

std::string CurrentRunId() {
  static const std::string id = [] {
    const char* given = std::getenv("PIXDOC_RUN_ID");
    if (given != nullptr && *given != '\0') return OneLine(given);
    return OneLine(HostName()) + "-" + std::to_string(::getpid()) + "-" + RandomHex();
  }();
  return id;
}

RunLock::RunLock(const std::string& outputFolder, const std::string& runId, RunLockJoin join)
    : folder_(os::WithTrailingSlash(outputFolder)) {
  path_ = folder_ + kRunLockName;
  MakeFolder(folder_);
  try {
    Acquire(runId, false, join);
  } catch (...) {
    for (const std::string& folder : madeFolders_) ::rmdir(folder.c_str());
    throw;
  }
  if (owner_) renewer_ = std::thread([this] { Renew(); });
}

// The lock is left in place: neither a renewer nor an owner that removes it.
RunLock::RunLock(const std::string& outputFolder, const std::string& runId,
                 const std::string& planIdentity, Planned)
    : folder_(os::WithTrailingSlash(outputFolder)) {
  path_ = folder_ + kRunLockName;
  MakeFolder(folder_);
  try {
    // The planner joins a plan of its own id as before.
    Acquire(runId, true, RunLockJoin::ShardOfPlan, planIdentity);
  } catch (...) {
    for (const std::string& folder : madeFolders_) ::rmdir(folder.c_str());
    throw;
  }
  owner_ = false;
  madeFolders_.clear();
}

void TakePlannedRunLock(const std::string& outputFolder, const std::string& runId,
                        const std::string& planIdentity) {
  const RunLock lock(outputFolder, runId, planIdentity, RunLock::Planned{});
}

namespace {

std::string LockPathIn(const std::string& outputFolder) {
  return os::WithTrailingSlash(outputFolder) + kRunLockName;
}

bool HeldForPlan(const std::string& path, const std::string& runId,
                 const std::string& planIdentity) {
  Holder holder;
  return ReadHolder(path, holder) && holder.planned && holder.runId == OneLine(runId) &&
         !planIdentity.empty() && holder.plan == OneLine(planIdentity);
}

}  // namespace

void RequirePlannedRunLock(const std::string& outputFolder, const std::string& runId,
                           const std::string& planIdentity) {
  const std::string path = LockPathIn(outputFolder);
  if (!HeldForPlan(path, runId, planIdentity)) {
    throw Error(kOutputFolderNotPlanned + outputFolder + " 锁文件:" + path);
  }
}

bool RemovePlannedRunLock(const std::string& outputFolder, const std::string& runId,
                          const std::string& planIdentity) {
  const std::string path = LockPathIn(outputFolder);
  if (!HeldForPlan(path, runId, planIdentity)) return false;
  return ::unlink(path.c_str()) == 0;
}

RunLock::~RunLock() {
  if (renewer_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    renewer_.join();
  }
  struct stat info {};
  if (owner_ && ::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ &&
      info.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
  for (const std::string& folder : madeFolders_) ::rmdir(folder.c_str());
}

void RunLock::MakeFolder(const std::string& outputFolder) {
  os::MadeFolderPath path = os::MakeFolderPath(outputFolder, 0777);
  madeFolders_ = std::move(path.made);
  if (path.error != 0) {
    for (const std::string& folder : madeFolders_) ::rmdir(folder.c_str());
    RaiseNotWritable(outputFolder, path.error);
  }
}

void RunLock::Acquire(const std::string& runId, bool planned, RunLockJoin join,
                      const std::string& planIdentity) {
  const PrivateFile mine(folder_, HolderText(runId, planned, planIdentity));
  for (int round = 0; round < kAcquireRounds; ++round) {
    const int linkError = ::link(mine.Path().c_str(), path_.c_str()) == 0 ? 0 : errno;
    if (linkError == 0 || (linkError != EEXIST && mine.LinkedTwice())) {
      owner_ = true;
      device_ = mine.Info().st_dev;
      inode_ = mine.Info().st_ino;
      RemoveLeftLockFiles(folder_);
      return;
    }
    if (linkError != EEXIST) RaiseNotWritable(folder_, linkError);
    Holder holder;
    if (!ReadHolder(path_, holder)) continue;  // released meanwhile
    if (join == RunLockJoin::ShardOfPlan && holder.runId == OneLine(runId)) return;
    if (!IsStale(holder)) throw Error(kOutputFolderBusy + folder_ + Describe(holder, path_));
    RemoveStaleLock(folder_, path_, holder);
  }
  throw Error(std::string(kOutputFolderBusy) + folder_ + " 锁文件:" + path_);
}

void RunLock::Renew() {
  std::unique_lock<std::mutex> hold(mutex_);
  while (!wake_.wait_for(hold, std::chrono::seconds(kRenewSeconds), [this] { return stopping_; })) {
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
      (void)::utimensat(AT_FDCWD, path_.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    }
  }
}

}  // namespace pixdoc
