#include "src/run/workers/worker_pool.h"

#include <algorithm>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/imaging/codec_threads.h"
#include "platform/os/executable_path.h"
#include "platform/os/file_descriptor.h"
#include "platform/os/message_pump.h"
#include "src/image/staged_output.h"
#include "src/run/workers/conversion_worker.h"
#include "src/run/workers/image_time_limit.h"
#include "src/run/workers/worker_protocol.h"
#include "src/util/disk.h"
#include "src/util/error.h"

namespace pixdoc {
namespace {

// How long a worker whose socket was closed gets to finish before it is
// stopped by force.
constexpr int kGraceMs = 3000;
// How long a worker may go on with its image once the run is interrupted
// (an image converted without a helper is finished in that time); one that
// has not answered then (stopped, or in a long image) is ended.
constexpr std::chrono::milliseconds kInterruptGrace{5000};

}  // namespace

int OnlineProcessorCount() {
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 0 ? static_cast<int>(cores) : 1;
}

struct WorkerPool::Worker {
  os::ChildProcess process;
  os::FileDescriptor socket;  // the run's end
  std::string tempFolder;
  LineReader reader;
  std::optional<ImageJob> job;  // the image in hand
  std::chrono::milliseconds limit{0};          // of the image in hand
  std::chrono::steady_clock::time_point due;  // when that limit passes
};

WorkerPool::WorkerPool(WorkerCommand command, int size, std::string tempFolder,
                       JobTimeLimit timeLimit, int codecThreads)
    : command_(std::move(command)),
      tempFolder_(std::move(tempFolder)),
      timeLimit_(std::move(timeLimit)),
      codecThreads_(codecThreads) {
  if (!timeLimit_) {
    timeLimit_ = [](const ImageJob& job) {
      // A file whose size cannot be read fails at once in the worker.
      const std::uint64_t bytes = FileSize64(job.sourcePath, {.missingAsZero = true});
      return ImageTimeLimit(bytes == kUnknownSize ? 0 : bytes);
    };
  }
  if (command_.program.empty()) command_.program = os::ExecutablePath();
  for (int i = 0; i < size; ++i) workers_.push_back(std::make_unique<Worker>());
}

WorkerPool::~WorkerPool() {
  // Closing the socket ends an idle worker at once; a busy one (only when
  // the run itself failed) is asked to give up first.
  Interrupt();
  for (auto& worker : workers_) worker->socket.Reset();
  for (auto& worker : workers_) {
    if (worker->process.Running() && !worker->process.WaitFor(kGraceMs)) worker->process.Kill();
    Retire(*worker);
  }
}

bool WorkerPool::HasRoom() const {
  for (const auto& worker : workers_) {
    if (!worker->job) return true;
  }
  return false;
}

int WorkerPool::Running() const {
  // Ends not yet collected count as running: the run must still wait for them.
  int running = static_cast<int>(ended_.size());
  for (const auto& worker : workers_) running += worker->job ? 1 : 0;
  return running;
}

std::vector<pid_t> WorkerPool::WorkerPids() const {
  std::vector<pid_t> pids;
  for (const auto& worker : workers_) {
    if (worker->process.Running()) pids.push_back(worker->process.Pid());
  }
  return pids;
}

void WorkerPool::Launch(Worker& worker) {
  int ends[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw Error(std::strerror(errno));
  }
  os::FileDescriptor mine(ends[0]);
  const os::FileDescriptor theirs(ends[1]);
  worker.tempFolder = tempFolder_ + "worker_" + std::to_string(++launched_) + "/";
  std::vector<std::string> args = command_.args;
  args.emplace_back(kWorkerFlag);
  args.push_back(worker.tempFolder);
  // Each worker's codec gets its share of the cores: with a worker per core
  // a codec thread more per worker only makes them wait for each other.
  const int workers = static_cast<int>(workers_.size());
  const int threads = codecThreads_ > 0
                          ? codecThreads_
                          : std::max(1, OnlineProcessorCount() / std::max(1, workers));
  args.push_back(std::to_string(std::min(threads, imaging::kMaxCodecThreads)));
  os::SpawnOptions options;
  options.stdinFd = theirs.Get();
  options.stdoutFd = theirs.Get();
  // The worker and the helpers it starts are one group, ended together.
  options.newProcessGroup = true;
  std::string reason;
  if (!worker.process.Start(command_.program, args, options, reason)) throw Error(reason);
  worker.socket = std::move(mine);
  worker.reader = LineReader();
}

void WorkerPool::Start(ImageJob job) {
  for (auto& slot : workers_) {
    Worker& worker = *slot;
    if (worker.job) continue;
    // An idle worker that died (killed between images) took no image with
    // it: it is replaced, and the job goes to the new one.
    if (worker.process.Running() && worker.process.WaitFor(0)) Retire(worker);
    if (!worker.process.Running()) {
      try {
        Launch(worker);
      } catch (const Error& error) {
        Retire(worker);
        ended_.push_back({job, FailedImageRecord(job, kWorkerNotStarted + error.Message())});
        return;
      }
    }
    worker.limit = timeLimit_(job);
    worker.due = std::chrono::steady_clock::now() + worker.limit;
    worker.job = std::move(job);
    if (!WriteAll(worker.socket.Get(), FormatJob(*worker.job))) ended_.push_back(Failed(worker));
    return;
  }
}

std::vector<JobEnd> WorkerPool::Wait(int timeoutMs) {
  std::vector<pollfd> polled;
  std::vector<Worker*> owners;
  for (auto& worker : workers_) {
    if (!worker->job) continue;
    polled.push_back({worker->socket.Get(), POLLIN, 0});
    owners.push_back(worker.get());
  }
  if (ended_.empty() && !polled.empty()) {
    (void)::poll(polled.data(), polled.size(), UntilFirstDeadline(timeoutMs));
  }
  std::vector<JobEnd> ended = std::exchange(ended_, {});
  for (size_t i = 0; i < polled.size(); ++i) {
    if (polled[i].revents == 0) continue;
    Worker& worker = *owners[i];
    if (!worker.reader.ReadFrom(worker.socket.Get())) {
      ended.push_back(Failed(worker));
      continue;
    }
    if (const std::optional<std::string> line = worker.reader.NextLine()) {
      std::optional<WorkerReply> reply = ParseReply(*line);
      if (!reply || reply->index != worker.job->index) {
        ended.push_back(Failed(worker));
        continue;
      }
      ended.push_back({std::move(*worker.job), std::move(reply->record)});
      worker.job.reset();
    }
  }
  // A worker that has not answered in time (stopped, or stuck in its image)
  // is ended: its image fails, the run goes on.
  const auto now = std::chrono::steady_clock::now();
  for (auto& worker : workers_) {
    if (!worker->job || now < worker->due) continue;
    const long long seconds = (worker->limit.count() + 999) / 1000;
    ended.push_back(Failed(*worker, std::string(kWorkerTimedOut) + std::to_string(seconds) +
                                        kWorkerTimedOutTail));
  }
  return ended;
}

int WorkerPool::UntilFirstDeadline(int cap) const {
  const auto now = std::chrono::steady_clock::now();
  long long wait = cap;
  for (const auto& worker : workers_) {
    if (!worker->job) continue;
    const long long left =
        std::chrono::ceil<std::chrono::milliseconds>(worker->due - now).count();
    const long long until = std::max(0LL, left);
    if (wait < 0 || until < wait) wait = until;
  }
  return static_cast<int>(std::min<long long>(wait, 1 << 30));
}

void WorkerPool::Interrupt() {
  const auto latest = std::chrono::steady_clock::now() + kInterruptGrace;
  for (auto& worker : workers_) {
    if (!worker->job || !worker->process.Running()) continue;
    ::kill(worker->process.Pid(), SIGTERM);
    worker->due = std::min(worker->due, latest);
  }
}

// The worker ended (or broke the protocol) with an image in hand: that image
// fails, unless the run is ending, in which case it is simply not done.
JobEnd WorkerPool::Failed(Worker& worker, const std::string& ended) {
  std::string how = ended;
  if (!how.empty() && worker.process.Running()) {
    // Also a stopped worker ends at SIGKILL, and the helpers it started
    // with it.
    worker.process.Signal(SIGKILL);
    (void)worker.process.WaitFor(-1);
  }
  worker.socket.Reset();
  if (!worker.process.WaitFor(kGraceMs)) worker.process.Kill();
  if (how.empty()) {
    how = worker.process.TermSignal() != 0 ? "信号" + std::to_string(worker.process.TermSignal())
                                           : "退出码" + std::to_string(worker.process.ExitCode());
  }
  JobEnd end{std::move(*worker.job), std::nullopt};
  worker.job.reset();
  RemoveStagedLeftovers(end.job.outputPath);
  Retire(worker);
  if (!os::IsTerminating()) end.record = FailedImageRecord(end.job, kWorkerDied + how);
  return end;
}

// Forgets an ended worker and removes its temporary folder.
void WorkerPool::Retire(Worker& worker) {
  worker.socket.Reset();
  if (worker.process.Running()) worker.process.Kill();
  if (!worker.tempFolder.empty()) (void)DeleteFolderTree(worker.tempFolder, OnFailure::ReturnFalse);
  worker.tempFolder.clear();
}

}  // namespace pixdoc
