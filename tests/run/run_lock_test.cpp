// One run at a time into an output folder: a planted lock file says who
// holds the folder, and the run is refused, joins, or takes a stale lock
// over accordingly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "src/run/run_driver.h"
#include "src/run/run_lock.h"
#include "src/util/error.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;

std::string HostName() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Field 22 of /proc/<pid>/stat (the process's start).
std::string StartOf(pid_t pid) {
  const std::string text = ReadText("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(text.substr(text.rfind(')') + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;
  return field;
}

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

std::string LockText(const std::string& runId, const std::string& host, long pid,
                     const std::string& start) {
  return "pixdoc run lock\nrun=" + runId + "\nhost=" + host + "\npid=" + std::to_string(pid) +
         "\nstart=" + start + "\n";
}

void Plant(const std::string& path, const std::string& text, std::time_t age) {
  std::ofstream(path, std::ios::binary) << text;
  if (age > 0) {
    const struct timespec times[2] = {{std::time(nullptr) - age, 0},
                                      {std::time(nullptr) - age, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

enum class Expect { Refused, Joins, TakesOver };

struct LockCase {
  const char* name;
  std::function<std::string()> holder;  // the planted lock's text
  std::time_t age;                      // seconds since it was renewed
  Expect expect;
  RunLockJoin join = RunLockJoin::ShardOfPlan;  // how the run asking for the lock may join
};

TEST(RunLock, APlantedLockRefusesJoinsOrIsTakenOver) {
  const std::string self = std::to_string(::getpid());
  const LockCase cases[] = {
      {"a live run of this host",
       [] { return LockText("other-run", HostName(), ::getpid(), StartOf(::getpid())); }, 0,
       Expect::Refused},
      {"a shard of this run",
       [] { return LockText("this-run", HostName(), ::getpid(), StartOf(::getpid())); }, 0,
       Expect::Joins},
      {"a shard of this run on another host",
       [] { return LockText("this-run", "elsewhere.invalid", 4242, "1"); }, 0, Expect::Joins},
      // Only the shards of a plan join by run id: an independent run given
      // the id of a live run (PIXDOC_RUN_ID) would share its folder.
      {"a live run with the id of an independent run",
       [] { return LockText("this-run", HostName(), ::getpid(), StartOf(::getpid())); }, 0,
       Expect::Refused, RunLockJoin::Never},
      {"a planned run with the id of an independent run",
       [] { return LockText("this-run", HostName(), 0, "") + "planned=1\n"; }, 0,
       Expect::Refused, RunLockJoin::Never},
      {"an ended process with the id of an independent run",
       [] { return LockText("this-run", HostName(), EndedProcess(), ""); }, 0,
       Expect::TakesOver, RunLockJoin::Never},
      {"an ended process of this host",
       [] { return LockText("other-run", HostName(), EndedProcess(), ""); }, 0,
       Expect::TakesOver},
      {"a process id now used by a process started later",
       [] { return LockText("other-run", HostName(), ::getpid(), "1"); }, 0, Expect::TakesOver},
      {"a run on another host renewed a minute ago",
       [] { return LockText("other-run", "elsewhere.invalid", 4242, "1"); }, 60, Expect::Refused},
      {"a run on another host silent for an hour",
       [] { return LockText("other-run", "elsewhere.invalid", 4242, "1"); }, 3600,
       Expect::TakesOver},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder dir;
    const std::string out = dir.Path() + "out/";
    fs::create_directory(out);
    const std::string lockPath = out + kRunLockName;
    const std::string planted = c.holder();
    Plant(lockPath, planted, c.age);
    try {
      RunLock lock(out, "this-run", c.join);
      EXPECT_NE(c.expect, Expect::Refused);
      EXPECT_EQ(lock.Owner(), c.expect == Expect::TakesOver);
      if (c.expect == Expect::TakesOver) {
        EXPECT_NE(ReadText(lockPath).find("\nrun=this-run\nhost=" + HostName() + "\npid=" + self),
                  std::string::npos)
            << ReadText(lockPath);
      }
    } catch (const Error& error) {
      EXPECT_EQ(c.expect, Expect::Refused) << error.what();
      EXPECT_TRUE(error.Message().starts_with(std::string(kOutputFolderBusy) + out + " 主机:"))
          << error.what();
      EXPECT_TRUE(error.Message().ends_with(" 锁文件:" + lockPath)) << error.what();
    }
    // A refused or joining run leaves the holder's lock as it was; a run that
    // took the lock over removes it when it ends.
    if (c.expect == Expect::TakesOver) {
      EXPECT_FALSE(fs::exists(lockPath));
    } else {
      EXPECT_EQ(ReadText(lockPath), planted);
    }
    // Nothing else of the lock is left beside it.
    for (const auto& entry : fs::directory_iterator(out))
      EXPECT_EQ(entry.path().string(), lockPath);
  }
}

// A shard writes only into a folder whose lock is the planned lock of its
// run and its plan; the merge removes only that lock.
TEST(RunLock, AShardNeedsTheLockOfItsOwnPlan) {
  struct Case {
    const char* name;
    std::function<void(const std::string& out)> lock;  // what the folder holds
    bool held;
  };
  const Case cases[] = {
      {"the planned lock of this plan",
       [](const std::string& out) { TakePlannedRunLock(out, "this-run", "plan-a"); }, true},
      {"the planned lock of another plan with this run id",
       [](const std::string& out) { TakePlannedRunLock(out, "this-run", "plan-b"); }, false},
      {"the planned lock of another run",
       [](const std::string& out) { TakePlannedRunLock(out, "other-run", "plan-a"); }, false},
      {"a planned lock naming no plan",
       [](const std::string& out) {
         Plant(out + kRunLockName, LockText("this-run", HostName(), 0, "") + "planned=1\n", 0);
       },
       false},
      {"the lock of a live run with this run id",
       [](const std::string& out) {
         Plant(out + kRunLockName, LockText("this-run", HostName(), ::getpid(), StartOf(::getpid())),
               0);
       },
       false},
      {"no lock", [](const std::string&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder dir;
    const std::string out = dir.MakeFolder("out");
    c.lock(out);
    const std::string before = ReadText(out + kRunLockName);
    try {
      RequirePlannedRunLock(out, "this-run", "plan-a");
      EXPECT_TRUE(c.held);
    } catch (const Error& error) {
      EXPECT_FALSE(c.held);
      EXPECT_EQ(error.Message(),
                std::string(kOutputFolderNotPlanned) + out + " 锁文件:" + out + kRunLockName);
    }
    EXPECT_EQ(RemovePlannedRunLock(out, "this-run", "plan-a"), c.held);
    EXPECT_EQ(fs::exists(out + kRunLockName), !c.held && !before.empty());
  }
}

// Two locks of independent runs in one process: the second is refused while
// the first is held, and taken once it is released.
TEST(RunLock, ASecondRunIsRefusedUntilTheFirstEnds) {
  testing::ScratchFolder dir;
  const std::string out = dir.Path() + "new/out/";
  {
    const RunLock first(out, "first", RunLockJoin::Never);
    EXPECT_TRUE(first.Owner());
    EXPECT_THROW(RunLock(out, "second", RunLockJoin::Never), Error);
    EXPECT_THROW(RunLock(out, "first", RunLockJoin::Never), Error);
    const RunLock shard(out, "first", RunLockJoin::ShardOfPlan);
    EXPECT_FALSE(shard.Owner());
  }
  // The folders the lock made for an empty run are gone with it.
  EXPECT_FALSE(fs::exists(dir.Path() + "new"));
  const RunLock second(out, "second", RunLockJoin::Never);
  EXPECT_TRUE(second.Owner());
}

// Files a run killed while it took the lock left beside it go when the
// next run takes the lock; those of living runs, and recent ones nobody can
// ask about, stay.
TEST(RunLock, FilesLeftByARunKilledWhileTakingTheLockAreRemoved) {
  testing::ScratchFolder dir;
  const std::string out = dir.MakeFolder("out");
  const std::string prefix = out + kRunLockName + ".";
  struct Left {
    const char* name;
    std::string text;
    std::time_t age;
    bool removed;
  };
  const Left files[] = {
      {"AbC123", LockText("killed", HostName(), EndedProcess(), ""), 0, true},
      {"stale-XyZ789", LockText("older", HostName(), EndedProcess(), ""), 0, true},
      {"Liv1ng", LockText("shard", HostName(), ::getpid(), StartOf(::getpid())), 0, false},
      {"f0reig", LockText("elsewhere", "another-host", 4242, "1"), 60, false},
      {"0ldFor", LockText("elsewhere", "another-host", 4242, "1"), kForeignStaleSeconds + 60,
       true},
      {"empty1", "", 0, false},
  };
  for (const Left& file : files) Plant(prefix + file.name, file.text, file.age);

  const RunLock lock(out, "next", RunLockJoin::Never);
  ASSERT_TRUE(lock.Owner());
  for (const Left& file : files) {
    EXPECT_EQ(!fs::exists(prefix + file.name), file.removed) << file.name;
  }
}

// The run driver refuses before it touches the logs of the run that holds
// the folder, and converts nothing.
TEST(RunLock, ARefusedRunTouchesNoLog) {
  testing::ScratchFolder dir;
  const std::string in = dir.MakeFolder("in");
  const std::string out = dir.MakeFolder("out");
  const std::string logs = dir.MakeFolder("logs");
  dir.Write("in/a.jpg");
  const RunLock holder(out, "holder", RunLockJoin::Never);
  struct NoFrontEnd : RunFrontEnd {
    int calls = 0;
    void ClearLog(RunLog) override { ++calls; }
    void AppendLog(RunLog, const std::string&) override { ++calls; }
    std::vector<std::string> LogLines(RunLog) const override { return {}; }
    void SetStatusText(const std::string&) override { ++calls; }
    std::string IdleStatusText() const override { return {}; }
    void SetProgressMax(int) override { ++calls; }
    void SetProgressPosition(int) override { ++calls; }
    void SelectTab(int) override { ++calls; }
    void ShowMessage(const std::string&) override { ++calls; }
    ConversionSettings ReadSettings() override { return {}; }
    std::string MaskListText() const override { return "*.jpg"; }
  } frontEnd;
  RunOptions options;
  options.logFolder = logs;
  options.runId = "intruder";
  bool converted = false;
  options.converter = [&converted](auto&&...) { return converted = true; };
  try {
    RunConversion(frontEnd, false, in, out, options);
    ADD_FAILURE() << "not refused";
  } catch (const Error& error) {
    EXPECT_TRUE(error.Message().starts_with(std::string(kOutputFolderBusy) + out));
  }
  EXPECT_FALSE(converted);
  EXPECT_EQ(frontEnd.calls, 0);
  EXPECT_TRUE(fs::is_empty(logs));
}

}  // namespace
}  // namespace pixdoc
