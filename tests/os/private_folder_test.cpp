/*
 * Checks EnsurePrivateFolder, IsFolderSafe and UserTempFolder against real folders under a fresh
 * directory that mkdtemp makes for each test. The cases cover the created mode under any umask,
 * tightening an own folder left open, refusing symlinks, plain files and folders owned by another
 * user, and which existing folders count as safe. TMPDIR is changed and then restored around
 * UserTempFolder.
 */
#include "platform/os/private_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pixdoc::os {
namespace {

namespace fs = std::filesystem;

class PrivateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/pixdoc_private_XXXXXX";
    // mkdtemp rewrites the X's in place, so the pattern then holds the real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps cleanup from throwing.
    fs::remove_all(dir_, ignored);
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat info {};
    // lstat reports a symlink's own mode rather than its target's, and a missing path gives 0.
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
  std::string dir_;
};

TEST_F(PrivateFolderTest, IsMadeForTheUserAloneWhateverTheUmask) {
  // With umask 0, default creation would leave folders open to all users, so 0700 shows the mode
  // is set explicitly; the umask is restored before any assertion can stop the test.
  const mode_t old = ::umask(0);
  std::string why;
  const bool made = EnsurePrivateFolder(dir_ + "a/b/qhsoft/", why);
  ::umask(old);
  ASSERT_TRUE(made) << why;
  EXPECT_EQ(ModeOf(dir_ + "a/b/qhsoft"), 0700u);
  // The intermediate folders made on the way are 0700 too.
  EXPECT_EQ(ModeOf(dir_ + "a"), 0700u);
  // An own folder left open to others is closed.
  fs::permissions(dir_ + "a/b/qhsoft", fs::perms::all);
  EXPECT_TRUE(EnsurePrivateFolder(dir_ + "a/b/qhsoft/", why)) << why;
  EXPECT_EQ(ModeOf(dir_ + "a/b/qhsoft"), 0700u);
}

TEST_F(PrivateFolderTest, ALinkOrAFileInItsPlaceIsRefused) {
  fs::create_directory(dir_ + "elsewhere");
  const mode_t before = ModeOf(dir_ + "elsewhere");
  fs::create_symlink(dir_ + "elsewhere", dir_ + "linked");
  std::string why;
  EXPECT_FALSE(EnsurePrivateFolder(dir_ + "linked/", why));
  EXPECT_EQ(why, "not a folder (a symbolic link or a file)");
  std::ofstream(dir_ + "file") << "x";
  EXPECT_FALSE(EnsurePrivateFolder(dir_ + "file", why));
  // The link is refused without changing the mode of its target.
  EXPECT_EQ(ModeOf(dir_ + "elsewhere"), before);  // where the link leads is not touched
}

TEST_F(PrivateFolderTest, AFolderOfAnotherUserIsRefused) {
  // Only root can give a folder to another user with chown.
  if (geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody' on this system";
  fs::create_directory(dir_ + "qhsoft");
  fs::permissions(dir_ + "qhsoft", fs::perms::all);
  ASSERT_EQ(chown((dir_ + "qhsoft").c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
  std::string why;
  EXPECT_FALSE(EnsurePrivateFolder(dir_ + "qhsoft", why));
  EXPECT_EQ(why, "owned by another user (uid " + std::to_string(nobody->pw_uid) + ")");
  EXPECT_FALSE(IsFolderSafe(dir_ + "qhsoft", why));
  // The foreign folder keeps its 0777 mode.
  EXPECT_EQ(ModeOf(dir_ + "qhsoft"), 0777u);  // not ours to change
}

TEST_F(PrivateFolderTest, SafeFoldersAreThoseNoOtherUserCanWrite) {
  std::string why;
  EXPECT_FALSE(IsFolderSafe("/tmp", why));
  EXPECT_EQ(why, "writable by all users");
  EXPECT_TRUE(IsFolderSafe("/usr", why)) << why;
  EXPECT_TRUE(IsFolderSafe(dir_, why)) << why;
}

TEST(UserTempFolder, CarriesTheUserIdBelowTmpdir) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", "/var/tmp/", 1);
  // A TMPDIR ending in a slash gets no second slash.
  EXPECT_EQ(UserTempFolder(), "/var/tmp/qhsoft-" + std::to_string(getuid()) + "/");
  setenv("TMPDIR", "relative", 1);
  // A relative TMPDIR is ignored in favour of /tmp.
  EXPECT_EQ(UserTempFolder(), "/tmp/qhsoft-" + std::to_string(getuid()) + "/");
  // Restores the earlier value, or unsets TMPDIR if it was unset before.
  if (old != nullptr) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
}

}  // namespace
}  // namespace pixdoc::os
