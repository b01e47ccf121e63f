// One run at a time into an output folder.
//
// Two independent runs into one output tree would replace each other's PDFs
// and measure each other's half-written files. A run therefore holds the
// lock file ".pixdoc-run.lock" in its output folder while it converts. The
// file says who holds it: a run id, the host name, the process id and the
// process's start time. It is made complete under a private name and linked
// to the lock name, which fails when the name exists; link is atomic also on
// NFS, where O_EXCL was not always.
//
// A run may use a folder whose lock
//   - names the same run id, when the run is a shard of a plan: the shards
//     of one planned run share the plan's id and do not refuse each other;
//     the planner may take the lock itself for the whole run. Any other run
//     never joins a lock, whatever id it is given: two independent runs
//     given one PIXDOC_RUN_ID would write one folder at once;
//   - is held by a planned run (TakePlannedRunLock): such a lock names no
//     process and is never taken for gone, since the run's shards may wait
//     in a queue for hours; only its own shards join it, and its merge
//     removes it (RemovePlannedRunLock);
//   - was left by a process of this host that no longer exists (or whose
//     process id now belongs to a process started at another time): the
//     lock is stale and taken over;
//   - comes from another host and was not renewed for kForeignStaleSeconds:
//     its run is taken to be gone. The holder renews the file's time every
//     kRenewSeconds while it runs, so a living run on another host is never
//     taken for gone.
// Any other lock refuses the run before it begins.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pixdoc {

inline constexpr const char* kRunLockName = ".pixdoc-run.lock";

// Refusals, followed by the output folder (and what is known of the holder,
// or the system's reason).
inline constexpr const char* kOutputFolderBusy = "输出目录正被另一个转换使用!";
inline constexpr const char* kOutputFolderNotWritable = "输出目录不能写入!";
// An entry under the lock's name that is no file: followed by its path and
// what it is.
inline constexpr const char* kRunLockUnreadable = "运行锁文件无法读取!";
// A shard's output folder that holds no lock of its plan: followed by the
// folder and the lock's path.
inline constexpr const char* kOutputFolderNotPlanned = "输出目录不是为这个转换计划保留的,分片不能写入!";

// Who may use a folder whose lock names the same run id.
enum class RunLockJoin {
  Never,     // an independent run: any live lock refuses it
  ShardOfPlan,  // a shard of a planned run: joins the lock of its plan's id
};

// A renewal each minute; a lock from another host counts as gone after ten
// minutes without one: long enough for NFS attribute caches (up to 60 s)
// and a host's clock a few minutes off, short enough that a cluster run
// killed as a whole does not block the folder for long.
inline constexpr int kRenewSeconds = 60;
inline constexpr int kForeignStaleSeconds = 600;

// The run id of this process: PIXDOC_RUN_ID when set and not empty, else one
// made for this process alone (host, process id and random characters).
[[nodiscard]] std::string CurrentRunId();

// Takes the output folder's lock for the planned run `runId` whose shards
// run later, possibly on other hosts; the lock stays when this process ends
// and names the plan by `planIdentity` (PlanIdentity, run_plan.h). Makes the
// folder when it is missing. Raises as RunLock does.
void TakePlannedRunLock(const std::string& outputFolder, const std::string& runId,
                        const std::string& planIdentity);

// A shard writes only into a folder held for its plan: raises
// kOutputFolderNotPlanned + folder + " 锁文件:" + the lock's path unless the
// folder's lock is the planned lock of run `runId` naming `planIdentity`.
// A plan rewritten to name another folder (or other images, settings ...)
// thus finds no lock of its own anywhere.
void RequirePlannedRunLock(const std::string& outputFolder, const std::string& runId,
                           const std::string& planIdentity);

// Removes the lock when it is the planned lock of run `runId` and plan
// `planIdentity`; true when it did, false when there is none or it is
// another run's or another plan's.
bool RemovePlannedRunLock(const std::string& outputFolder, const std::string& runId,
                          const std::string& planIdentity);

class RunLock {
 public:
  // Makes the output folder (ending with "/") when it is missing and takes
  // its lock for run `runId`, or joins it as `join` allows. Raises
  // kOutputFolderBusy + folder + the holder, kOutputFolderNotWritable +
  // folder + the system's reason, or kRunLockUnreadable + path + what the
  // entry under the lock's name is.
  RunLock(const std::string& outputFolder, const std::string& runId, RunLockJoin join);
  // Removes the lock when this process made it and it is still the one it
  // made, then the folders the constructor made, as far as they are empty.
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // The lock file's path.
  [[nodiscard]] const std::string& Path() const { return path_; }
  // True when this process made the lock (false when it joined one of its run).
  [[nodiscard]] bool Owner() const { return owner_; }

 private:
  friend void TakePlannedRunLock(const std::string& outputFolder, const std::string& runId,
                                 const std::string& planIdentity);
  struct Planned {};
  RunLock(const std::string& outputFolder, const std::string& runId,
          const std::string& planIdentity, Planned);
  void MakeFolder(const std::string& outputFolder);
  void Acquire(const std::string& runId, bool planned, RunLockJoin join,
               const std::string& planIdentity = "");
  void Renew();

  std::string folder_;
  std::string path_;
  std::vector<std::string> madeFolders_;  // innermost first
  bool owner_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread renewer_;
};

}  // namespace pixdoc
