// Conversion workers (conversion_worker.h) fed over a socket each: a fixed
// number of persistent processes, started when first needed, that convert
// one image at a time.
//
// A worker that dies in the middle of an image (a crash, the OOM killer)
// fails that image with kWorkerDied and the reason; its hidden PDF and its
// temporary folder are removed and a new worker takes its place at the next
// job. A worker that has not answered within its image's time limit
// (image_time_limit.h) is ended and its image fails the same way, with
// kWorkerTimedOut. An image is never handed to two workers, and each job
// ends exactly once. Each worker gets its own temporary folder below the pool's folder,
// removed when the worker ends; the pool ends every worker it started.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/child_process.h"
#include "src/run/image_executor.h"

namespace pixdoc {

// The message of an image whose worker ended before answering, followed by
// what ended it ("信号9", "退出码2"); and of an image for which no worker
// could be started, followed by the system's reason.
inline constexpr const char* kWorkerDied = "转换进程意外结束!";
inline constexpr const char* kWorkerNotStarted = "转换进程无法启动!";
// What follows kWorkerDied for a worker ended after its image's time limit:
// + the limit in whole seconds (rounded up) + kWorkerTimedOutTail.
inline constexpr const char* kWorkerTimedOut = "超时:";
inline constexpr const char* kWorkerTimedOutTail = "秒后已停止";

// The program a worker runs, with the arguments before kWorkerFlag's; the
// pool adds kWorkerFlag and the worker's temporary folder.
struct WorkerCommand {
  std::string program;  // empty: this executable
  std::vector<std::string> args;
};

// How long a worker may take for a job before it is ended.
using JobTimeLimit = std::function<std::chrono::milliseconds(const ImageJob& job)>;

// The number of processors online: how many images a run converts at once
// unless told otherwise.
[[nodiscard]] int OnlineProcessorCount();

class WorkerPool : public ImageExecutor {
 public:
  // tempFolder: where the workers' temporary folders are made (ends with "/").
  // timeLimit replaces the rule of image_time_limit.h (tests that must not
  // wait minutes for a stopped worker). codecThreads: the JPEG 2000 codec
  // threads of each worker (imaging/codec_threads.h); 0: the cores shared
  // out among the workers.
  WorkerPool(WorkerCommand command, int size, std::string tempFolder,
             JobTimeLimit timeLimit = {}, int codecThreads = 0);
  ~WorkerPool() override;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  [[nodiscard]] bool HasRoom() const override;
  void Start(ImageJob job) override;
  [[nodiscard]] std::vector<JobEnd> Wait(int timeoutMs) override;
  [[nodiscard]] int Running() const override;
  void Interrupt() override;
  [[nodiscard]] bool InProcess() const override { return false; }

  // The process ids of the running workers (tests end one on purpose).
  [[nodiscard]] std::vector<pid_t> WorkerPids() const;

 private:
  struct Worker;

  // Starts the worker's process; raises pixdoc::Error with the system's
  // reason when it cannot.
  void Launch(Worker& worker);
  void Retire(Worker& worker);
  // `how`: what ended the worker; empty: it ended by itself (then its exit
  // status or signal says how).
  JobEnd Failed(Worker& worker, const std::string& how = {});
  // Milliseconds until the first busy worker's time limit passes, at most `cap`
  // (negative: no cap).
  [[nodiscard]] int UntilFirstDeadline(int cap) const;

  WorkerCommand command_;
  std::string tempFolder_;
  JobTimeLimit timeLimit_;
  int codecThreads_ = 0;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<JobEnd> ended_;  // ends known before Wait was called
  int launched_ = 0;
};

}  // namespace pixdoc
