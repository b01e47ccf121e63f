// Child processes started with an argument vector (never through a shell).
#pragma once

#include <string>
#include <vector>
#include <sys/types.h>

namespace pixdoc::os {

// Standard input is /dev/null unless stdinFd is given. The child starts with default signal handling
// and an empty signal mask. The lock of single_instance.h is not inherited. A child
// dies with the process that started it (PR_SET_PDEATHSIG: SIGKILL when that
// process ends, however it ends), so no child outlives its starter.
struct SpawnOptions {
  std::string stdoutPath;   // when not empty, standard output goes to this file (created/truncated)
  std::string stderrPath;   // when not empty, standard error goes to this file; else /dev/null
  std::vector<std::string> extraEnvironment;  // "NAME=value" entries added to the current environment
  // When not negative, the child's standard input (output) is this
  // descriptor, e.g. one end of a pipe; the caller keeps and closes it. It
  // takes precedence over stdoutPath.
  int stdinFd = -1;
  int stdoutFd = -1;
  // The child leads a process group of its own, which the owner signals
  // as a whole: the programs the child starts end with it.
  bool newProcessGroup = false;
};

// Owns a running child: the destructor kills (SIGTERM, then SIGKILL) and
// reaps a child that is still running.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  // program: a path, or a bare name looked up in PATH. args follow argv[0]
  // (= program) and reach the child byte for byte; no shell is involved.
  // Returns false (and sets errorText) when the program cannot be started.
  [[nodiscard]] bool Start(const std::string& program, const std::vector<std::string>& args,
             const SpawnOptions& options, std::string& errorText);

  [[nodiscard]] bool Running() const { return pid_ > 0; }
  [[nodiscard]] pid_t Pid() const { return pid_; }

  // Waits at most timeoutMs (negative: no limit); true when the child ended
  // (then Running() is false). Does not pump messages: a caller that must
  // stay responsive waits in slices, e.g. WaitFor(100) + os::PumpMessages().
  // With no limit the result is always true and may be ignored.
  bool WaitFor(int timeoutMs);
  // How an ended child ended: its exit status, or -1 when a signal ended it
  // (then TermSignal() names the signal; otherwise TermSignal() is 0).
  [[nodiscard]] int ExitCode() const { return exitCode_; }
  [[nodiscard]] int TermSignal() const { return termSignal_; }

  // SIGTERM, then SIGKILL after half a second (a stopped child included);
  // with newProcessGroup the whole group, whatever is left of it at the end
  // too. Reaps the child.
  void Kill();
  // Sends `signal` to the child, to its whole group with newProcessGroup.
  void Signal(int signal) const;

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
  int termSignal_ = 0;
  bool group_ = false;
};

// Processes of the current user whose executable is the same file as
// `executable` (compared by device and inode, so links and other spellings
// of the path match). The calling process is included when it matches.
[[nodiscard]] std::vector<pid_t> ProcessesRunning(const std::string& executable);
// SIGTERM, then SIGKILL after a short grace period.
void TerminateProcess(pid_t pid);

}  // namespace pixdoc::os
