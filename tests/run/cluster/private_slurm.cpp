/*
 * Brings up the cluster by running the script's start command in the scratch folder, then keeps
 * the SLURM_CONF path it prints and the three daemon pids. Every client call goes through Client,
 * which puts that path in the command's environment. Submit and WaitForJob rely on SetUp having
 * stored it. Stop runs the script's stop command at most once per start, and the destructor calls
 * it when a test did not.
 */
#include "tests/run/cluster/private_slurm.h"

#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/file_contents.h"

namespace pixdoc::testing {
namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(PIXDOC_SOURCE_DIR) + "/scripts/private-slurm";
// Exit status of the script that SetUp turns into a skipped test, with the script's stderr as the
// reason.
constexpr int kSkipStatus = 77;

// The value of `key=` in one line of `scontrol show job -o`, up to the next blank.
std::string Field(const std::string& line, const std::string& key) {
  // The leading blank keeps one key from matching the tail of another (State inside JobState), and
  // padding the line lets a key at its start match too.
  const std::string marker = " " + key + "=";
  const size_t at = (" " + line).find(marker);
  if (at == std::string::npos) return {};
  // `at` indexes the padded line, hence the minus one: in "JobId=5 JobState=COMPLETED" with key
  // JobState, `at` is 8 and start is 17, giving "COMPLETED" up to the end since no blank follows.
  const size_t start = at + marker.size() - 1;
  return line.substr(start, line.find(' ', start) - start);
}

// Any state outside this set makes WaitForJob keep polling.
bool FinalState(const std::string& state) {
  static const std::set<std::string> kFinal = {"COMPLETED", "FAILED",    "CANCELLED", "TIMEOUT",
                                               "NODE_FAIL", "BOOT_FAIL", "DEADLINE",  "OUT_OF_MEMORY"};
  return kFinal.count(state) != 0;
}

// Yields 0 for a missing, empty or non-positive pid file; SetUp asserts on that.
pid_t PidIn(const fs::path& file) {
  std::ifstream in(file);
  long pid = 0;
  in >> pid;
  return pid > 0 ? pid_t(pid) : 0;
}

}  // namespace

bool ProcessGone(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  // No stat line means the process has already been reaped.
  if (!std::getline(in, stat)) return true;
  // The state follows the command name, which is in parentheses and may hold any byte.
  const size_t close = stat.rfind(')');
  // A line cut short after the name counts as gone; close + 2 skips the ") " before the state
  // letter.
  if (close == std::string::npos || close + 2 >= stat.size()) return true;
  const char state = stat[close + 2];
  return state == 'Z' || state == 'X';
}

PrivateSlurm::~PrivateSlurm() {
  if (running_) (void)Stop();
}

void PrivateSlurm::SetUp() {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a private Slurm cluster needs root: its daemons run as SlurmUser=root";
  }
  PIXDOC_REQUIRE_TOOLS("munged", "slurmctld", "slurmd", "sbatch", "squeue", "scontrol", "scancel",
                       "sinfo");
  clusterDir_ = scratch_ / "cluster";
  const ToolResult started = RunTool({kScript, "start", clusterDir_.string()});
  if (started.status == kSkipStatus) GTEST_SKIP() << started.err;
  // The script stops whatever it started when it fails; nothing is left to stop here.
  ASSERT_EQ(started.status, 0) << started.err;
  const std::string prefix = "export SLURM_CONF=";
  ASSERT_EQ(started.out.rfind(prefix, 0), 0u) << started.out;
  // Set before the pid files are checked, so a failed assertion below still leaves the destructor
  // to stop the cluster.
  running_ = true;
  conf_ = started.out.substr(prefix.size());
  while (!conf_.empty() && conf_.back() == '\n') conf_.pop_back();
  for (const char* pidFile : {"munge/munged.pid", "slurmctld.pid", "slurmd.pid"}) {
    const pid_t pid = PidIn(clusterDir_ / pidFile);
    ASSERT_GT(pid, 0) << "no pid in " << pidFile;
    daemonPids_.push_back(pid);
  }
}

ToolResult PrivateSlurm::Client(const std::vector<std::string>& argv) const {
  std::vector<std::string> command = {"env", "SLURM_CONF=" + conf_};
  command.insert(command.end(), argv.begin(), argv.end());
  return RunTool(command);
}

std::string PrivateSlurm::Submit(const std::vector<std::string>& sbatchArguments) const {
  std::vector<std::string> command = {"sbatch", "--parsable"};
  command.insert(command.end(), sbatchArguments.begin(), sbatchArguments.end());
  const ToolResult submitted = Client(command);
  EXPECT_EQ(submitted.status, 0) << submitted.err;
  if (submitted.status != 0) return {};
  // "ID" or "ID;CLUSTER"
  std::string id = submitted.out.substr(0, submitted.out.find_first_of(";\n"));
  EXPECT_FALSE(id.empty()) << submitted.out;
  return id;
}

JobOutcome PrivateSlurm::WaitForJob(const std::string& jobId, std::chrono::seconds deadline) const {
  const auto giveUp = std::chrono::steady_clock::now() + deadline;
  JobOutcome outcome;
  while (true) {
    const ToolResult shown = Client({"scontrol", "show", "job", "-o", jobId});
    outcome.report = shown.out + shown.err;
    outcome.states.clear();
    outcome.exitCodes.clear();
    // A failed scontrol never counts as finished, and neither does an answer with no task lines.
    bool allFinal = shown.status == 0;
    std::istringstream lines(shown.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      outcome.states.push_back(Field(line, "JobState"));
      outcome.exitCodes.push_back(Field(line, "ExitCode"));
      allFinal = allFinal && FinalState(outcome.states.back());
    }
    outcome.finished = allFinal && !outcome.states.empty();
    // Past the deadline the last answer is returned with finished false.
    if (outcome.finished || std::chrono::steady_clock::now() > giveUp) return outcome;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

bool PrivateSlurm::Stop() {
  if (!running_) return true;
  // Cleared before the script runs, so a failed stop is not tried again from the destructor.
  running_ = false;
  const ToolResult stopped = RunTool({kScript, "stop", clusterDir_.string()});
  if (stopped.status != 0) ADD_FAILURE() << "stopping the cluster failed: " << stopped.err;
  return stopped.status == 0;
}

std::string PrivateSlurm::Logs() const {
  std::string logs;
  std::error_code ec;
  // The error code makes a missing log folder give an empty string instead of throwing.
  for (const auto& entry : fs::directory_iterator(clusterDir_ / "log", ec)) {
    if (entry.path().extension() != ".log") continue;
    const std::vector<std::string> lines = NonEmptyLines(ReadFile(entry.path()));
    logs += "--- " + entry.path().string() + "\n";
    for (size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i) {
      logs += lines[i] + "\n";
    }
  }
  return logs;
}

}  // namespace pixdoc::testing
