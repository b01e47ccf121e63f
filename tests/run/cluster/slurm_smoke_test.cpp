// The scheduler features a run spread over a cluster relies on, on a real
// private cluster: an array whose tasks know their index, a task killed
// mid-run and started again with its restart count, a merge job that waits
// for every task however it ended, and no daemon left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/run/cluster/private_slurm.h"
#include "tests/support/file_contents.h"

namespace pixdoc::testing {
namespace {

namespace fs = std::filesystem;

// Each task writes its record under a temporary name and renames it, as a
// shard does; task 1 on its first attempt announces itself and then holds
// until it is requeued (bounded, so a broken test leaves nothing running).
constexpr const char* kTaskScript = R"sh(#!/bin/sh
set -eu
parts="$1"
task=$SLURM_ARRAY_TASK_ID
restarts=${SLURM_RESTART_COUNT:-0}
if [ "$task" = 1 ] && [ "$restarts" = 0 ]; then
  : >"$parts/../started-1"
  i=0
  while [ "$i" -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
  exit 3
fi
echo "task $task restarts $restarts" >"$parts/.$task.tmp"
mv "$parts/.$task.tmp" "$parts/$task"
)sh";

// Lists the tasks' records in index order.
constexpr const char* kMergeScript = R"sh(#!/bin/sh
set -eu
cd "$1"
for record in *; do printf '%s: %s\n' "$record" "$(cat "$record")"; done >"$2.tmp"
mv "$2.tmp" "$2"
)sh";

fs::path WriteScript(const fs::path& path, const char* text) {
  WriteFile(path, text);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

using SlurmSmokeTest = PrivateSlurm;

TEST_F(SlurmSmokeTest, ArrayWithRequeuedTaskAndDependentMergeThenDaemonsGone) {
  const fs::path work = Scratch() / "work";
  const fs::path parts = work / "parts";
  const fs::path logs = work / "logs";
  fs::create_directories(parts);
  fs::create_directories(logs);
  const fs::path task = WriteScript(work / "task.sh", kTaskScript);
  const fs::path merge = WriteScript(work / "merge.sh", kMergeScript);
  const fs::path merged = work / "merged.txt";

  const std::string array =
      Submit({"--requeue", "--array=0-2", "--chdir=" + work.string(),
              "--output=" + (logs / "task-%A_%a.out").string(), task.string(), parts.string()});
  ASSERT_FALSE(array.empty());

  // Task 1 is mid-run once it has announced itself: requeue it there.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(work / "started-1") && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(fs::exists(work / "started-1")) << "task 1 never started\n" << Logs();
  const ToolResult requeued = Client({"scontrol", "requeue", array + "_1"});
  ASSERT_EQ(requeued.status, 0) << requeued.err;

  const std::string mergeJob =
      Submit({"--dependency=afterany:" + array, "--chdir=" + work.string(),
              "--output=" + (logs / "merge-%j.out").string(), merge.string(), parts.string(),
              merged.string()});
  ASSERT_FALSE(mergeJob.empty());

  const JobOutcome mergeOutcome = WaitForJob(mergeJob);
  ASSERT_TRUE(mergeOutcome.finished) << mergeOutcome.report << Logs();
  EXPECT_EQ(mergeOutcome.states, std::vector<std::string>{"COMPLETED"}) << mergeOutcome.report;
  const JobOutcome arrayOutcome = WaitForJob(array);
  ASSERT_TRUE(arrayOutcome.finished) << arrayOutcome.report;
  EXPECT_EQ(arrayOutcome.states, (std::vector<std::string>(3, "COMPLETED"))) << arrayOutcome.report;
  EXPECT_EQ(arrayOutcome.exitCodes, (std::vector<std::string>(3, "0:0"))) << arrayOutcome.report;

  EXPECT_EQ(ReadFile(merged),
            "0: task 0 restarts 0\n"
            "1: task 1 restarts 1\n"
            "2: task 2 restarts 0\n");

  const std::vector<pid_t> daemons = DaemonPids();
  ASSERT_TRUE(Stop());
  for (const pid_t pid : daemons) EXPECT_TRUE(ProcessGone(pid)) << "daemon " << pid << " still runs";
}

}  // namespace
}  // namespace pixdoc::testing
