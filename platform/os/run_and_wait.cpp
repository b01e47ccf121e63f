/*
 * Runs a child program to its end in 100 ms waits, checking between waits for a passed time limit,
 * pumping messages and checking for shutdown, then sums up the ending in a ProcessOutcome.
 * DescribeOutcome turns that outcome into log text. The ChildProcess lives on RunAndWait's stack,
 * so each early return leaves it to its destructor.
 */
#include "platform/os/run_and_wait.h"

#include <cstring>
#include <string>

#include "platform/os/message_pump.h"

namespace pixdoc {
namespace {
constexpr int kWaitSliceMs = 100;
}  // namespace

std::string DescribeOutcome(const ProcessOutcome& outcome) {
  using Kind = ProcessOutcome::Kind;
  switch (outcome.kind) {
    case Kind::Exited:
      return outcome.exitStatus == 0 ? std::string()
                                     : "退出码:" + std::to_string(outcome.exitStatus);
    case Kind::CouldNotStart:
      return "无法启动:" + outcome.startError;
    case Kind::KilledBySignal: {
      const char* name = ::strsignal(outcome.signal);
      return "被信号终止:" + std::to_string(outcome.signal) + "(" +
             (name != nullptr ? name : "?") + ")";
    }
    case Kind::GivenUp:
      return "程序退出,已停止等待";
    case Kind::TimedOut: {
      // Rounds up to whole seconds: a 1500 ms limit gives (1500 + 999) / 1000 = 2.
      const auto seconds = (outcome.timeLimit.count() + 999) / 1000;
      return "超时:" + std::to_string(seconds) + "秒后已停止";
    }
    case Kind::BadAnswer:
      return "回答无效,已停止";
  }
  // Reached only for a kind outside the enumerators, which gives empty text.
  return {};
}

ProcessOutcome RunAndWait(const std::string& program, const std::vector<std::string>& args,
                          const os::SpawnOptions& options,
                          std::optional<std::chrono::milliseconds> timeLimit) {
  ProcessOutcome outcome;
  os::ChildProcess child;
  const auto started = std::chrono::steady_clock::now();
  if (!child.Start(program, args, options, outcome.startError)) {
    outcome.kind = ProcessOutcome::Kind::CouldNotStart;
    return outcome;
  }
  while (!child.WaitFor(kWaitSliceMs)) {
    // Time counts from before Start, and the limit is checked only after a slice ends unfinished,
    // so a program may run about one slice plus the pump's time past it.
    if (timeLimit && std::chrono::steady_clock::now() - started >= *timeLimit) {
      child.Kill();
      outcome.kind = ProcessOutcome::Kind::TimedOut;
      outcome.timeLimit = *timeLimit;
      return outcome;
    }
    os::PumpMessages();
    // Leaving here stops the child (the holder's destructor): the program is
    // ending, and an encoder left running would keep writing into a
    // temporary folder that is about to be removed.
    if (os::IsTerminating()) {
      outcome.kind = ProcessOutcome::Kind::GivenUp;
      return outcome;
    }
  }
  // A signal ending outranks the exit code; otherwise kind keeps its default Exited.
  if (child.TermSignal() != 0) {
    outcome.kind = ProcessOutcome::Kind::KilledBySignal;
    outcome.signal = child.TermSignal();
  } else {
    outcome.exitStatus = child.ExitCode();
  }
  return outcome;
}

}  // namespace pixdoc
