#include "src/run/cluster/shard_attempt_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/error_message.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

using testing::ScratchFolder;
namespace fs = std::filesystem;

TEST(ShardAttemptLock, IsNamedAfterTheShardsRecordFile) {
  EXPECT_EQ(ShardAttemptLock::LockPath("/run/shard-3.records"), "/run/shard-3.lock");
}

// A second attempt of a shard is refused while the first holds it, and
// takes it once the first has ended, however it ended.
TEST(ShardAttemptLock, OneAttemptAtATime) {
  ScratchFolder dir;
  const std::string records = dir.File("shard-0.records");
  std::optional<ShardAttemptLock> first(std::in_place, records);
  EXPECT_EQ(testing::MessageOf([&] { ShardAttemptLock second(records); }),
            std::string(kShardBusy) + dir.File("shard-0.lock"));
  // Another shard of the plan is not held.
  EXPECT_NO_THROW(ShardAttemptLock other(dir.File("shard-1.records")));
  first.reset();
  EXPECT_NO_THROW(ShardAttemptLock again(records));
}

TEST(ShardAttemptLock, AnAttemptKilledWhileHoldingItLeavesItFree) {
  ScratchFolder dir;
  const std::string records = dir.File("shard-0.records");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ShardAttemptLock held(records);
    (void)!::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_NE(testing::MessageOf([&] { ShardAttemptLock second(records); }), "");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_NO_THROW(ShardAttemptLock after(records));
  ::close(ready[0]);
  ::close(ready[1]);
}

// What stands under the lock's name is no lock file: refused at once,
// never waited on, never followed.
TEST(ShardAttemptLock, AnythingButAFileUnderItsNameIsRefused) {
  ScratchFolder dir;
  const std::string lock = dir.File("shard-0.lock");
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* said;  // what the message calls it
  };
  const Case cases[] = {
      {"pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }, "是一个命名管道"},
      {"folder", [&] { fs::create_directory(lock); }, "是一个目录"},
      {"link", [&] { fs::create_symlink(dir.File("elsewhere"), lock); }, "是一个符号链接"},
  };
  for (const Case& c : cases) {
    fs::remove_all(lock);
    c.make();
    const std::string message =
        testing::MessageOf([&] { ShardAttemptLock held(dir.File("shard-0.records")); });
    EXPECT_EQ(message, std::string(kShardLockUnusable) + lock + " " + c.said +
                           ",不是分片锁文件:请把它移走或删除,再开始转换")
        << c.what;
    EXPECT_FALSE(fs::exists(dir.File("elsewhere"))) << c.what;
  }
}

}  // namespace
}  // namespace pixdoc
