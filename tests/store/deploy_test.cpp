/*
 * Tests how the stored helpers (the jbig2 encoder, the pdflib library, the qhocr helper and the
 * sRGB profile) are written under a deployment root chosen from environment variables. The fixture
 * points QHSOFT_HOME at the scratch folder's parent and calls ClearDeploymentState before and
 * after each test, because deploy functions remember a success for the rest of the process;
 * clearing that state stands for a new process. The tests check that damaged, foreign or outdated
 * copies are rewritten from the inflated payload, that intact ones keep their inode, that modes
 * ignore the umask, and that failures carry a reason and are not remembered.
 */
#include "src/store/deploy.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>

#include "src/store/payload_inflate.h"
#include "src/store/qh_store_file.h"
#include "src/store/stored_payloads.h"
#include "src/util/error.h"
#include "tests/store/store_fixture.h"
#include "tests/support/scoped_env.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::WriteBytes;
using testing::WriteFile;

// The cases give the order of precedence: a non-empty QHSOFT_HOME is used as it stands, with
// exactly one trailing slash. An empty QHSOFT_HOME falls through to XDG_DATA_HOME plus "qhsoft/".
// A relative XDG_DATA_HOME is skipped in favour of HOME plus ".local/share/qhsoft/". Every
// expected root ends in a slash.
TEST(DeploymentRoot, FollowsQhsoftHomeThenXdgThenHome) {
  const struct {
    const char* name;
    std::optional<std::string> qhsoftHome, xdgDataHome, home;
    std::string root;
  } cases[] = {
      {"QHSOFT_HOME", "/opt/q", "/x", "/h", "/opt/q/"},
      {"QHSOFT_HOME with slash", "/opt/q/", "/x", "/h", "/opt/q/"},
      {"empty QHSOFT_HOME", "", "/x", "/h", "/x/qhsoft/"},
      {"XDG_DATA_HOME", std::nullopt, "/x/", "/h", "/x/qhsoft/"},
      {"relative XDG_DATA_HOME ignored", std::nullopt, "rel", "/h", "/h/.local/share/qhsoft/"},
      {"HOME", std::nullopt, std::nullopt, "/h", "/h/.local/share/qhsoft/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The three ScopedEnv objects live only for this iteration, so each case sees its own values
    // and none leak into the next.
    ScopedEnv q("QHSOFT_HOME", c.qhsoftHome);
    ScopedEnv x("XDG_DATA_HOME", c.xdgDataHome);
    ScopedEnv h("HOME", c.home);
    EXPECT_EQ(DeploymentRoot(), c.root);
  }
}

class DeployTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The deployment root is the scratch folder's parent; Path() joins relative names onto it, so
    // "jbig2/jbig2" is a file under that parent.
    root_ = fs::path(scratch_.Path()).parent_path();
    env_.emplace("QHSOFT_HOME", root_.string());
    // Cleared before and after each test so a remembered deployment, such as the path Jbig2ExePath
    // returns, cannot carry over from one test to the next.
    ClearDeploymentState();
  }
  void TearDown() override {
    ClearDeploymentState();
    env_.reset();
  }
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

  testing::ScratchFolder scratch_;
  fs::path root_;
  std::optional<ScopedEnv> env_;
};

TEST_F(DeployTest, Jbig2IsWrittenOnceWithRunPermissionAndRecord) {
  // Before any deployment the path is empty. After it, the path names the written file, which
  // holds the inflated payload and can be run. The record beside the file names it in a section
  // with version 00000000.
  EXPECT_EQ(Jbig2ExePath(), "");
  const std::string target = DeployJbig2();
  EXPECT_EQ(target, Path("jbig2/jbig2"));
  EXPECT_EQ(Jbig2ExePath(), target);
  EXPECT_EQ(ReadBytes(target), InflatePayload(Jbig2Payload()));
  EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(ReadFile(Path("jbig2/QhStoreFile.ini")), "[jbig2]\nver=00000000\n");
}

// lstat gives the inode of a link itself rather than its target. A missing path yields 0, so a
// vanished file never matches a kept one.
ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// What can stand under a helper's name instead of the program's own copy.
// Each is replaced by the stored file; `write` puts it in place.
struct DamagedCopy {
  const char* name;
  void (*write)(const std::string& target, const std::vector<std::uint8_t>& good);
};

// Each damage must make the next deployment replace the file. "truncated" keeps the first half of
// the bytes, for example 500 of 1000. "one byte changed" flips bit 0x40 of the middle byte, so the
// length stays the same. "writable by others" has the right bytes but mode 0777. The symbolic link
// leads to correct bytes, yet the link itself must still be replaced.
const DamagedCopy kDamagedCopies[] = {
    {"junk", [](const std::string& t, const auto&) { WriteFile(t, "someone else's encoder"); }},
    {"empty", [](const std::string& t, const auto&) { WriteFile(t, ""); }},
    {"truncated",
     [](const std::string& t, const auto& good) {
       WriteBytes(t, {good.begin(), good.begin() + static_cast<long>(good.size() / 2)});
     }},
    {"one byte changed",
     [](const std::string& t, const auto& good) {
       auto bytes = good;
       bytes[bytes.size() / 2] ^= 0x40;
       WriteBytes(t, bytes);
     }},
    {"writable by others",
     [](const std::string& t, const auto& good) {
       WriteBytes(t, good);
       fs::permissions(t, fs::perms::all);
     }},
    {"symbolic link to a good copy elsewhere",
     [](const std::string& t, const auto& good) {
       WriteBytes(t + ".elsewhere", good);
       fs::create_symlink(t + ".elsewhere", t);
     }},
};

TEST_F(DeployTest, DamagedOrForeignHelpersAreWrittenAgain) {
  const struct {
    const char* helper;
    std::string (*deploy)();
    std::span<const std::uint8_t> (*payload)();
  } helpers[] = {
      {"jbig2/jbig2", DeployJbig2, Jbig2Payload},
      {"pdflib/pdflib.so", DeployPdfLib, PdfLibPayload},
      {"qhocr/qhocr", DeployQhOcr, QhOcrPayload},
      {"pdflib/sRGB.icc", DeploySrgbProfile, SrgbProfilePayload},
  };
  // Each helper is checked against every kind of damage, using the same inflated payload as the
  // good bytes.
  for (const auto& helper : helpers) {
    const std::vector<std::uint8_t> good = InflatePayload(helper.payload());
    for (const DamagedCopy& copy : kDamagedCopies) {
      SCOPED_TRACE(std::string(helper.helper) + ": " + copy.name);
      const std::string target = Path(helper.helper);
      // Removes the helper's whole folder, the part of the target before its last slash, so each
      // pass starts from nothing.
      fs::remove_all(target.substr(0, target.rfind('/')));
      ClearDeploymentState();
      helper.deploy();  // the folder and its version record as a real deployment leaves them
      // Only the helper file is removed; its folder and record stay, so the damaged copy alone
      // must trigger the rewrite.
      fs::remove(target);
      copy.write(target, good);
      ClearDeploymentState();  // a new process

      // The same path comes back, now a plain file with the stored bytes and no write permission
      // for group or others.
      EXPECT_EQ(helper.deploy(), target);
      EXPECT_FALSE(fs::is_symlink(target));
      EXPECT_EQ(ReadBytes(target), good);
      EXPECT_EQ(fs::status(target).permissions() & (fs::perms::group_write | fs::perms::others_write),
                fs::perms::none);
    }
  }
}

TEST_F(DeployTest, AnIntactCopyIsKeptAsItIs) {
  // A second deployment in a "new process" must find the copy intact and leave it in place. An
  // unchanged inode shows the file was not written again.
  for (auto deploy : {DeployJbig2, DeployPdfLib, DeployQhOcr, DeploySrgbProfile}) {
    const std::string target = deploy();
    const ino_t first = InodeOf(target);
    ClearDeploymentState();
    EXPECT_EQ(deploy(), target);
    EXPECT_EQ(InodeOf(target), first) << target;
  }
}

// PIXDOC_JBIG2 names an encoder of the user's own. Deployment returns that path as it is, creates
// nothing there and does not write the stored copy either.
TEST_F(DeployTest, AUsersOwnEncoderIsNamedNotPlanted) {
  const std::string own = Path("mine/jbig2");
  ScopedEnv choice("PIXDOC_JBIG2", own);
  EXPECT_EQ(DeployJbig2(), own);
  EXPECT_EQ(Jbig2ExePath(), own);
  EXPECT_FALSE(fs::exists(own));  // used as named, never written
  EXPECT_FALSE(fs::exists(Path("jbig2/jbig2")));
}

// Both an open mask (0) and a closed one (077) must give the same modes: 0755 for folders and
// executables, 0644 for the library. Masking with 07777 keeps only the permission bits, special
// bits included.
TEST_F(DeployTest, FoldersAndHelpersGetTheirModesWhateverTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    // The root is removed on each pass so that every folder is created again under the mask being
    // tested.
    fs::remove_all(root_);
    ClearDeploymentState();
    // The umask is restored before the assertions, so it never outlives the deploy calls it is
    // meant to affect.
    const mode_t old = ::umask(mask);
    const std::string encoder = DeployJbig2();
    const std::string library = DeployPdfLib();
    const std::string helper = DeployQhOcr();
    ::umask(old);
    const auto mode = [](const std::string& path) {
      struct stat info {};
      ::stat(path.c_str(), &info);
      return info.st_mode & 07777;
    };
    EXPECT_EQ(mode(Path("")), 0755u);
    EXPECT_EQ(mode(Path("jbig2")), 0755u);
    EXPECT_EQ(mode(Path("pdflib")), 0755u);
    EXPECT_EQ(mode(encoder), 0755u);
    EXPECT_EQ(mode(library), 0644u);
    EXPECT_EQ(mode(Path("qhocr")), 0755u);
    EXPECT_EQ(mode(helper), 0755u);
  }
}

// Folders that already exist with mode 0777, both the helper folder and the root, are narrowed to
// 0755 rather than used as they are.
TEST_F(DeployTest, OwnFoldersOpenToOthersAreClosed) {
  fs::create_directories(Path("jbig2"));
  fs::permissions(Path("jbig2"), fs::perms::all);
  fs::permissions(root_, fs::perms::all);
  DeployJbig2();
  EXPECT_EQ(fs::status(Path("jbig2")).permissions(), static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::status(root_).permissions(), static_cast<fs::perms>(0755));
}

// Files and folders of another user can only be made by root.
class ForeignOwnerTest : public DeployTest {
 protected:
  // The test is skipped unless it runs as root and a "nobody" user exists. The uid is taken before
  // the base SetUp sets up the root.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody' on this system";
    nobody_ = nobody->pw_uid;
    DeployTest::SetUp();
  }
  uid_t nobody_ = 0;
};

// A helper owned by another user is not used even though its bytes are correct. After a new
// process deploys again, the owner is the current user and the content is the payload.
TEST_F(ForeignOwnerTest, AHelperOfAnotherUserIsReplaced) {
  const std::string target = DeployJbig2();
  ASSERT_EQ(::chown(target.c_str(), nobody_, static_cast<gid_t>(-1)), 0);
  ClearDeploymentState();
  DeployJbig2();
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::getuid());
  EXPECT_EQ(ReadBytes(target), InflatePayload(Jbig2Payload()));
}

// A folder owned by another user is refused with an Error. The message names the folder, with its
// trailing slash, and the other owner's uid, and nothing is written inside it.
TEST_F(ForeignOwnerTest, AFolderOfAnotherUserIsRefusedWithTheReason) {
  fs::create_directories(Path("pdflib"));
  ASSERT_EQ(::chown(Path("pdflib").c_str(), nobody_, static_cast<gid_t>(-1)), 0);
  try {
    DeployPdfLib();
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.Message(), "部署目录不可用!" + Path("pdflib/") + ",owned by another user (uid " +
                                   std::to_string(nobody_) + ")");
  }
  EXPECT_FALSE(fs::exists(Path("pdflib/pdflib.so")));
}

// A root that is a regular file is reported as "not a folder". A root below a regular file gets
// the reason "Not a directory". Once the override is gone, the fixture's own root reports no
// problem.
TEST_F(DeployTest, AnUnusableRootIsOneClearProblem) {
  WriteFile(Path("file"), "not a folder");
  {
    ScopedEnv home("QHSOFT_HOME", Path("file"));
    EXPECT_EQ(DeploymentRootProblem(), "部署目录不可用!" + Path("file/") + ",not a folder");
  }
  {
    ScopedEnv home("QHSOFT_HOME", Path("file/below"));
    EXPECT_EQ(DeploymentRootProblem(), "部署目录不可用!" + Path("file/below/") + ",Not a directory");
  }
  EXPECT_EQ(DeploymentRootProblem(), std::nullopt);
}

// When a file blocks the jbig2 folder, deployment throws and the path stays empty rather than
// naming a file that was never written.
TEST_F(DeployTest, FailedJbig2DeploymentLeavesPathEmpty) {
  WriteFile(Path("jbig2"), "a file where the folder belongs");
  EXPECT_THROW(DeployJbig2(), Error);
  EXPECT_EQ(Jbig2ExePath(), "");
}

// A copy with no record is rewritten and a record is made. Once a deployment succeeds, later calls
// in the same process return the path without touching disk, which is why the removed file is not
// recreated. In a new process, a recorded copy whose bytes differ from the stored file is
// rewritten, and so is an empty one.
TEST_F(DeployTest, PdfLibFollowsItsRecordAndWritesOncePerProcess) {
  const std::string target = Path("pdflib/pdflib.so");
  // Present but without a record: written again, and the record made.
  fs::create_directories(Path("pdflib"));
  WriteFile(target, "stale library");
  EXPECT_EQ(DeployPdfLib(), target);
  EXPECT_EQ(ReadBytes(target), InflatePayload(PdfLibPayload()));
  EXPECT_EQ(ReadFile(Path("pdflib/QhStoreFile.ini")), "[pdflib.so]\nver=00000000\n");

  // Later calls of the same process do no work at all.
  fs::remove(target);
  EXPECT_EQ(DeployPdfLib(), target);
  EXPECT_FALSE(fs::exists(target));

  // A new process writes over a recorded copy that is not the stored file...
  ClearDeploymentState();
  WriteFile(target, "recorded library");
  DeployPdfLib();
  EXPECT_EQ(ReadBytes(target), InflatePayload(PdfLibPayload()));
  // ...and over an empty one.
  ClearDeploymentState();
  WriteFile(target, "");
  DeployPdfLib();
  EXPECT_EQ(ReadBytes(target), InflatePayload(PdfLibPayload()));
}

// A failure is not remembered: once the blocking file is gone, the next call deploys normally.
TEST_F(DeployTest, FailedPdfLibDeploymentIsTriedAgain) {
  WriteFile(Path("pdflib"), "a file where the folder belongs");
  EXPECT_THROW(DeployPdfLib(), Error);
  fs::remove(Path("pdflib"));
  EXPECT_EQ(DeployPdfLib(), Path("pdflib/pdflib.so"));
  EXPECT_EQ(ReadBytes(Path("pdflib/pdflib.so")), InflatePayload(PdfLibPayload()));
}

// Unlike the other helpers, qhocr records a real version, 20181102, rather than zeros.
TEST_F(DeployTest, QhOcrIsWrittenWithRunPermissionAndItsOwnRecord) {
  const std::string target = DeployQhOcr();
  EXPECT_EQ(target, Path("qhocr/qhocr"));
  EXPECT_EQ(ReadBytes(target), InflatePayload(QhOcrPayload()));
  EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(ReadFile(Path("qhocr/QhStoreFile.ini")), "[qhocr]\nver=20181102\n");
}

// An intact copy of the stored helper, recorded as `version`, with a
// modification time long past: a written copy is a new file (its inode
// number may be the freed one of the old copy, its time is not).
const fs::file_time_type kPlantedTime = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);

// Plants an intact copy with mode 0755, an old modification time and a record naming the given
// version. Tests compare the modification time, not the inode, to tell whether the copy was
// rewritten.
void PlantRecordedHelper(const std::string& target, const std::string& version) {
  fs::create_directories(fs::path(target).parent_path());
  WriteBytes(target, InflatePayload(QhOcrPayload()));
  fs::permissions(target, static_cast<fs::perms>(0755));
  fs::last_write_time(target, kPlantedTime);
  WriteFile(fs::path(target).parent_path() / "QhStoreFile.ini", "[qhocr]\nver=" + version + "\n");
}

// Only a recorded version that sorts below the stored one is rewritten. For example, "2018110" is
// padded to "02018110", which is below "20181102", so the copy is rewritten and the record becomes
// "20181102". An equal or newer record keeps both the copy and the record.
TEST_F(DeployTest, QhOcrFollowsItsVersionRecord) {
  const struct {
    const char* recorded;
    bool written;
  } cases[] = {
      {"20181101", true},   // one day older than the stored helper
      {"2018110", true},    // pads to "02018110"
      {"-1", true},         // "-" sorts below "0"
      {"   ", true},        // blank
      {"20181102", false},  // the same version
      {"20190101", false},  // newer
  };
  const std::string target = Path("qhocr/qhocr");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recorded);
    fs::remove_all(Path("qhocr"));
    PlantRecordedHelper(target, c.recorded);
    ClearDeploymentState();
    EXPECT_EQ(DeployQhOcr(), target);
    // The planted time survives only when the copy was kept, so a changed time means a rewrite.
    EXPECT_EQ(fs::last_write_time(target) != kPlantedTime, c.written);
    EXPECT_EQ(ReadBytes(target), InflatePayload(QhOcrPayload()));
    const std::string record = ReadFile(Path("qhocr/QhStoreFile.ini"));
    EXPECT_EQ(record, "[qhocr]\nver=" + std::string(c.written ? "20181102" : c.recorded) + "\n");
  }
}

TEST_F(DeployTest, QhOcrIsWrittenOncePerProcessAndTriedAgainAfterAFailure) {
  WriteFile(Path("qhocr"), "a file where the folder belongs");
  EXPECT_THROW(DeployQhOcr(), Error);
  fs::remove(Path("qhocr"));
  const std::string target = DeployQhOcr();
  EXPECT_EQ(target, Path("qhocr/qhocr"));
  EXPECT_EQ(ReadBytes(target), InflatePayload(QhOcrPayload()));

  // Later calls of the same process do no work at all.
  fs::remove(target);
  EXPECT_EQ(DeployQhOcr(), target);
  EXPECT_FALSE(fs::exists(target));
  // Clearing the state forgets the earlier success, so the missing file is written again.
  ClearDeploymentState();
  EXPECT_EQ(DeployQhOcr(), target);
  EXPECT_TRUE(fs::exists(target));
}

}  // namespace
}  // namespace pixdoc
