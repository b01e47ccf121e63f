#include "platform/os/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <pthread.h>
#include <sys/prctl.h>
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
      termSignal_(other.termSignal_),
      group_(other.group_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Kill();
    pid_ = std::exchange(other.pid_, -1);
    exitCode_ = other.exitCode_;
    termSignal_ = other.termSignal_;
    group_ = other.group_;
  }
  return *this;
}

ChildProcess::~ChildProcess() { Kill(); }

namespace {

// What the child does between fork and exec: only calls that are safe in a
// copy of a process with threads. It dies with the process that started it
// (also one killed by SIGKILL), and gives up when that process is already
// gone. The reason it could not start goes to `report`.
[[noreturn]] void BecomeProgram(const std::string& program, const SpawnOptions& options,
                                pid_t parent, int report, char* const* argv,
                                char* const* envp) {
  const auto fail = [report] {
    const int error = errno;
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
  };
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
  if (::getppid() != parent) ::_exit(127);
  if (options.newProcessGroup && ::setpgid(0, 0) != 0) fail();
  const auto redirect = [&](int from, int to) {
    if (from == to) {
      // Kept across exec: clear its close-on-exec flag.
      const int flags = ::fcntl(from, F_GETFD);
      if (flags < 0 || ::fcntl(from, F_SETFD, flags & ~FD_CLOEXEC) != 0) fail();
      return;
    }
    if (::dup2(from, to) < 0) fail();
  };
  const auto openAs = [&](const char* path, int flags, int to) {
    const int fd = ::open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0) fail();
    redirect(fd, to);
  };
  if (options.stdinFd >= 0) {
    redirect(options.stdinFd, STDIN_FILENO);
  } else {
    openAs("/dev/null", O_RDONLY, STDIN_FILENO);
  }
  if (options.stdoutFd >= 0) {
    redirect(options.stdoutFd, STDOUT_FILENO);
  } else if (!options.stdoutPath.empty()) {
    openAs(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
  }
  openAs(options.stderrPath.empty() ? "/dev/null" : options.stderrPath.c_str(),
         O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);

  // Default signal handling and nothing blocked, whatever the front end
  // changed for itself.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) (void)::sigaction(signal, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  // A bare name is looked up in PATH; anything with a "/" is taken as given.
  if (program.find('/') == std::string::npos) {
    ::execvpe(program.c_str(), argv, envp);
  } else {
    ::execve(program.c_str(), argv, envp);
  }
  fail();
  ::_exit(127);
}

}  // namespace

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const SpawnOptions& options, std::string& errorText) {
  Kill();
  exitCode_ = -1;
  termSignal_ = 0;
  group_ = false;
  errorText.clear();

  std::vector<std::string> argvTexts;
  argvTexts.reserve(args.size() + 1);
  argvTexts.push_back(program);
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<char*> argv = PointersTo(argvTexts);
  std::vector<std::string> envTexts = MergedEnvironment(options.extraEnvironment);
  std::vector<char*> envp = PointersTo(envTexts);

  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) {
    errorText = std::strerror(errno);
    return false;
  }
  // No handler of this process may run in the child before it has reset
  // them: every signal waits until then.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) BecomeProgram(program, options, parent, report[1], argv.data(), envp.data());
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    errorText = std::strerror(forkError);
    return false;
  }
  int childError = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof childError)) {
    int ignored = 0;
    Reap(pid, Wait::Block, ignored, ignored);
    errorText = std::strerror(childError);
    return false;
  }
  pid_ = pid;
  group_ = options.newProcessGroup;
  return true;
}

void ChildProcess::Signal(int signal) const {
  if (pid_ <= 0) return;
  // A child that leads a group of its own takes its own children with it.
  if (group_ && ::kill(-pid_, signal) == 0) return;
  ::kill(pid_, signal);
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
  const pid_t pid = pid_;
  const bool group = group_;
  if (!Reap(pid_, Wait::Poll, exitCode_, termSignal_)) {
    Signal(SIGTERM);
    if (!WaitFor(500)) {
      Signal(SIGKILL);
      Reap(pid_, Wait::Block, exitCode_, termSignal_);
    }
  }
  // What is left of its group (a helper it started) goes with it.
  if (group) (void)::kill(-pid, SIGKILL);
  pid_ = -1;
}

}  // namespace pixdoc::os
