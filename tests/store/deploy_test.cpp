#include "store/deploy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "store/payload_inflate.h"
#include "store/qh_store_file.h"
#include "store/stored_payloads.h"
#include "store_fixture.h"
#include "util/error.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ReadFile;
using testing::WriteFile;

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::vector<std::uint8_t> Inflated(std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> file;
  std::string why;
  EXPECT_TRUE(InflatePayload(payload, file, why)) << why;
  return file;
}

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
    ScopedEnv q("QHSOFT_HOME", c.qhsoftHome);
    ScopedEnv x("XDG_DATA_HOME", c.xdgDataHome);
    ScopedEnv h("HOME", c.home);
    EXPECT_EQ(DeploymentRoot(), c.root);
  }
}

class DeployTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(scratch_.Path()).parent_path();
    env_.emplace("QHSOFT_HOME", root_.string());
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
  EXPECT_EQ(Jbig2ExePath(), "");
  const std::string target = DeployJbig2();
  EXPECT_EQ(target, Path("jbig2/jbig2"));
  EXPECT_EQ(Jbig2ExePath(), target);
  EXPECT_EQ(ReadBytes(target), Inflated(Jbig2Payload()));
  EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(ReadFile(Path("jbig2/QhStoreFile.ini")), "[jbig2]\nver=00000000\n");
}

TEST_F(DeployTest, AnyExistingJbig2IsLeftUntouched) {
  for (const std::string content : {"", "someone else's encoder"}) {
    fs::create_directories(Path("jbig2"));
    WriteFile(Path("jbig2/jbig2"), content);
    EXPECT_EQ(DeployJbig2(), Path("jbig2/jbig2"));
    EXPECT_EQ(ReadFile(Path("jbig2/jbig2")), content);
    EXPECT_FALSE(fs::exists(Path("jbig2/QhStoreFile.ini")));
  }
}

TEST_F(DeployTest, FailedJbig2DeploymentLeavesPathEmpty) {
  WriteFile(Path("jbig2"), "a file where the folder belongs");
  EXPECT_THROW(DeployJbig2(), Error);
  EXPECT_EQ(Jbig2ExePath(), "");
}

TEST_F(DeployTest, PdfLibFollowsItsRecordAndWritesOncePerProcess) {
  const std::string target = Path("pdflib/pdflib.so");
  // Present but without a record: written again, and the record made.
  fs::create_directories(Path("pdflib"));
  WriteFile(target, "stale library");
  EXPECT_EQ(DeployPdfLib(), target);
  EXPECT_EQ(ReadBytes(target), Inflated(PdfLibPayload()));
  EXPECT_EQ(ReadFile(Path("pdflib/QhStoreFile.ini")), "[pdflib.so]\nver=00000000\n");

  // Later calls of the same process do no work at all.
  fs::remove(target);
  EXPECT_EQ(DeployPdfLib(), target);
  EXPECT_FALSE(fs::exists(target));

  // A new process keeps a recorded copy, whatever it holds...
  ClearDeploymentState();
  WriteFile(target, "recorded library");
  DeployPdfLib();
  EXPECT_EQ(ReadFile(target), "recorded library");
  // ...and writes over an empty one.
  ClearDeploymentState();
  WriteFile(target, "");
  DeployPdfLib();
  EXPECT_EQ(ReadBytes(target), Inflated(PdfLibPayload()));
}

TEST_F(DeployTest, FailedPdfLibDeploymentIsTriedAgain) {
  WriteFile(Path("pdflib"), "a file where the folder belongs");
  EXPECT_THROW(DeployPdfLib(), Error);
  fs::remove(Path("pdflib"));
  EXPECT_EQ(DeployPdfLib(), Path("pdflib/pdflib.so"));
  EXPECT_EQ(ReadBytes(Path("pdflib/pdflib.so")), Inflated(PdfLibPayload()));
}

}  // namespace
}  // namespace pixdoc
