#include "platform/os/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace pixdoc::os {
namespace {

// posix_spawn's attribute and file-action objects, freed on every way out.
class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The current environment with the extra entries put in place of any of the
// same name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    bool replaced = false;
    for (const auto& x : extra) {
      if (NameOf(x) == NameOf(entry)) replaced = true;
    }
    if (!replaced) merged.push_back(std::move(entry));
  }
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

enum class Wait { Poll, Block };

// Reaps the child when it has ended; returns true then, with its exit status
// (-1 after a signal) and the signal that ended it (0 when it exited).
bool Reap(pid_t pid, Wait wait, int& exitCode, int& termSignal) {
  int status = 0;
  while (true) {
    pid_t r = waitpid(pid, &status, wait == Wait::Block ? 0 : WNOHANG);
    if (r == pid) {
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return true;
    }
    if (r == 0) return false;
    if (errno == EINTR) continue;
    // ECHILD: someone else reaped it; it is gone either way, how is unknown.
    exitCode = -1;
    termSignal = 0;
    return true;
  }
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      exitCode_(other.exitCode_),
      termSignal_(other.termSignal_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Kill();
    pid_ = std::exchange(other.pid_, -1);
    exitCode_ = other.exitCode_;
    termSignal_ = other.termSignal_;
  }
  return *this;
}

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const SpawnOptions& options, std::string& errorText) {
  Kill();
  exitCode_ = -1;
  termSignal_ = 0;
  errorText.clear();
  SpawnFileActions actions;
  if (options.stdinFd >= 0) {
    posix_spawn_file_actions_adddup2(actions.get(), options.stdinFd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (options.stdoutFd >= 0) {
    posix_spawn_file_actions_adddup2(actions.get(), options.stdoutFd, STDOUT_FILENO);
  } else if (!options.stdoutPath.empty()) {
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, options.stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(
      actions.get(), STDERR_FILENO,
      options.stderrPath.empty() ? "/dev/null" : options.stderrPath.c_str(),
      O_WRONLY | O_CREAT | O_TRUNC, 0644);

  // The child starts with default signal handling and nothing blocked,
  // whatever the front end changed for itself.
  SpawnAttributes attributes;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(attributes.get(), &none);
  posix_spawnattr_setsigdefault(attributes.get(), &all);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argvTexts;
  argvTexts.reserve(args.size() + 1);
  argvTexts.push_back(program);
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<char*> argv = PointersTo(argvTexts);
  std::vector<std::string> envTexts = MergedEnvironment(options.extraEnvironment);
  std::vector<char*> envp = PointersTo(envTexts);

  pid_t pid = -1;
  // A bare name is looked up in PATH; anything with a "/" is taken as given.
  int rc = program.find('/') == std::string::npos
               ? posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(),
                              envp.data())
               : posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(),
                             envp.data());
  if (rc != 0) {
    errorText = std::strerror(rc);
    return false;
  }
  pid_ = pid;
  return true;
}

bool ChildProcess::WaitFor(int timeoutMs) {
  if (pid_ <= 0) return true;
  if (timeoutMs < 0) {
    Reap(pid_, Wait::Block, exitCode_, termSignal_);
    pid_ = -1;
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    if (Reap(pid_, Wait::Poll, exitCode_, termSignal_)) {
      pid_ = -1;
      return true;
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  if (!Reap(pid_, Wait::Poll, exitCode_, termSignal_)) {
    kill(pid_, SIGTERM);
    if (!WaitFor(500)) {
      kill(pid_, SIGKILL);
      Reap(pid_, Wait::Block, exitCode_, termSignal_);
    }
  }
  pid_ = -1;
}

}  // namespace pixdoc::os
