// Running an external program to its end while the front end stays
// responsive, and saying how it ended.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/child_process.h"

namespace pixdoc {

// What happened to a program that RunAndWait ran.
struct ProcessOutcome {
  enum class Kind {
    Exited,          // it ran and exited; exitStatus says how
    CouldNotStart,   // it never ran; startError holds the system's reason
    KilledBySignal,  // a signal ended it; signal names it
    GivenUp,         // the application began terminating; the program was stopped
    TimedOut,        // it ran past its time limit and was stopped
    BadAnswer,       // a kept program answered what is no answer and was stopped
  };
  Kind kind = Kind::Exited;
  int exitStatus = 0;
  int signal = 0;
  std::string startError;
  std::chrono::milliseconds timeLimit{0};  // with TimedOut: the limit it ran past

  // Exited with status 0.
  [[nodiscard]] bool Succeeded() const { return kind == Kind::Exited && exitStatus == 0; }
};

// The reason in the words of the log: "无法启动:" + the system's text,
// "退出码:" + status, "被信号终止:" + number + "(" + signal name + ")",
// "程序退出,已停止等待", "超时:" + the limit in whole seconds (rounded up) +
// "秒后已停止", "回答无效,已停止"; empty text for a success.
[[nodiscard]] std::string DescribeOutcome(const ProcessOutcome& outcome);

// Starts program with args (no shell) and waits for it in 100 ms slices,
// pumping messages between slices. When the application begins terminating
// the program is stopped (so nothing keeps writing into files being removed)
// and the outcome is GivenUp. With a time limit, a program still running
// when it has passed is stopped (SIGTERM, then SIGKILL) and the outcome is
// TimedOut.
[[nodiscard]] ProcessOutcome RunAndWait(
    const std::string& program, const std::vector<std::string>& args,
    const os::SpawnOptions& options,
    std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);

}  // namespace pixdoc
