// Files whose headers claim far more pixels than their data can hold: the
// probe may report the claimed size, but a load fails without first
// allocating (and touching) memory for the claimed picture.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture_images.h"
#include "imaging/image_view.h"
#include "imaging/param_reader.h"
#include "lying_headers.h"

namespace pixdoc::imaging {
namespace {

using testing::LyingFile;
using testing::ScratchFolder;

// Peak resident memory of a child process that loads `path`, in kB; the
// child's exit status says whether the load succeeded.
struct ChildLoad {
  bool loaded = false;
  long peakKb = 0;
};

ChildLoad LoadInChild(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    ImageView view;
    view.SetFrameIndex(0);
    const bool ok = view.Load(path);
    _exit(ok ? 0 : 3);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return {};
  ChildLoad result;
  result.loaded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.peakKb = usage.ru_maxrss;
  EXPECT_TRUE(WIFEXITED(status)) << "the loading process crashed";
  return result;
}

class LyingHeader : public ::testing::TestWithParam<LyingFile> {};

TEST_P(LyingHeader, LoadFailsWithoutMemoryForTheClaimedPicture) {
  const LyingFile& file = GetParam();
  ScratchFolder dir;
  const std::string path = dir.File(file.name + file.extension);
  testing::WriteBytes(path, file.bytes);
  ASSERT_LT(file.bytes.size(), 2000u) << "the fixture is a small file";

  // The reader itself does not fail on such a file where the header parses;
  // the load does.
  ParamReader reader;
  reader.SetFrameIndex(0);
  reader.Load(path);
  EXPECT_TRUE(reader.Aborted());
  EXPECT_EQ(reader.Bitmap(), nullptr);

  const ChildLoad child = LoadInChild(path);
  EXPECT_FALSE(child.loaded);
  EXPECT_LT(child.peakKb, 100 * 1024) << "peak resident memory of the load";
}

INSTANTIATE_TEST_SUITE_P(Formats, LyingHeader, ::testing::ValuesIn(testing::LyingFiles()),
                         [](const ::testing::TestParamInfo<LyingFile>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace pixdoc::imaging
