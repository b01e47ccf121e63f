// A throw-away single-node Slurm cluster for one test, started by
// scripts/private-slurm in a scratch folder and stopped by the pids of its
// daemons when the fixture ends, whether the test passed or not.
//
// A test derived from PrivateSlurm is skipped, with the reason, when the Slurm
// programs are missing or the test does not run as root (the daemons run as
// SlurmUser=root). Client commands get the cluster's SLURM_CONF through
// Client(); nothing in the test process's own environment changes.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::testing {

// How a job or every task of an array ended, as the controller reports it.
struct JobOutcome {
  bool finished = false;               // every task reached a final state before the deadline
  std::vector<std::string> states;     // one JobState per task, e.g. COMPLETED, FAILED
  std::vector<std::string> exitCodes;  // one ExitCode per task, e.g. 0:0
  std::string report;                  // the controller's full answer, for failure messages
};

class PrivateSlurm : public ::testing::Test {
 protected:
  PrivateSlurm() = default;
  // Stops the cluster when a test did not.
  ~PrivateSlurm() override;

  void SetUp() override;

  // Runs a Slurm client command (looked up in PATH, no shell) against this cluster.
  [[nodiscard]] ToolResult Client(const std::vector<std::string>& argv) const;
  // Submits with `sbatch --parsable` and returns the job id; empty (with the
  // failure recorded) when sbatch refused.
  [[nodiscard]] std::string Submit(const std::vector<std::string>& sbatchArguments) const;
  // Polls the controller until the job (all tasks of an array) has ended or
  // `deadline` passed; the deadline only keeps a broken cluster from hanging
  // the test.
  [[nodiscard]] JobOutcome WaitForJob(const std::string& jobId,
                                      std::chrono::seconds deadline = std::chrono::seconds(90)) const;

  // Stops the daemons (cancelling what still runs); true when the script did.
  // Safe to call again and from the destructor.
  [[nodiscard]] bool Stop();
  // The pids the daemons wrote when the cluster came up.
  [[nodiscard]] const std::vector<pid_t>& DaemonPids() const { return daemonPids_; }
  // The last lines of every daemon's log, for failure messages.
  [[nodiscard]] std::string Logs() const;

  // A folder for the jobs' files, beside the cluster's own.
  [[nodiscard]] const ScratchFolder& Scratch() const { return scratch_; }

 private:
  ScratchFolder scratch_;
  std::filesystem::path clusterDir_;
  std::string conf_;
  std::vector<pid_t> daemonPids_;
  bool running_ = false;
};

// True when no live process has the pid (an unreaped zombie counts as gone).
[[nodiscard]] bool ProcessGone(pid_t pid);

}  // namespace pixdoc::testing
