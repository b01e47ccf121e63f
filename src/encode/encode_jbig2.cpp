#include "src/encode/encode_jbig2.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/os/run_and_wait.h"
#include "src/encode/encoder_time_limit.h"
#include "src/encode/work_bitmap.h"
#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/real_text.h"
#include "src/util/temp_files.h"

namespace pixdoc {
namespace {

// The encoder refuses thresholds outside this range.
constexpr double kLowestThreshold = 0.4;
constexpr double kHighestThreshold = 0.9;

bool Present(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

bool HasContent(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// Removes the work file on every way out once it may exist; a file that
// stays is left for the temporary folder's removal at process end.
class WorkFileCleanup {
 public:
  explicit WorkFileCleanup(std::string path) : path_(std::move(path)) {}
  ~WorkFileCleanup() {
    try {
      DeleteFileRetry(path_, {.onFailure = OnFailure::ReturnFalse});
    } catch (...) {
    }
  }
  WorkFileCleanup(const WorkFileCleanup&) = delete;
  WorkFileCleanup& operator=(const WorkFileCleanup&) = delete;

 private:
  std::string path_;
};

// The pixels of a 1-bit bitmap file, near enough to size the encoder's time
// limit: every bit of the file is at most one pixel.
std::uint64_t PixelsOfBitmapFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::uint64_t>(info.st_size) * 8;
}

}  // namespace

void EncodeJbig2(const std::string& encoderPath, const std::string& inputFile,
                 const std::string& outputFile, double threshold) {
  threshold = std::clamp(threshold, kLowestThreshold, kHighestThreshold);

  if (!Present(encoderPath)) throw Error("文件不存在!" + encoderPath);
  if (!Present(inputFile)) throw Error("文件不存在!" + inputFile);

  DeleteFileRetry(outputFile, {.onFailure = OnFailure::Raise});
  EnsureFolderOf(outputFile, {.onFailure = OnFailure::Raise});
  const std::string workBmp = TempFolder(true) + kJbig2WorkBmpName;
  DeleteFileRetry(workBmp, {.onFailure = OnFailure::Raise});

  WorkFileCleanup cleanup(workBmp);

  std::string encoderInput;
  switch (CheckEncoderInput(inputFile)) {
    case BitmapCheck::Unreadable:
      throw Error("图像文件加载失败!" + inputFile);
    case BitmapCheck::UnknownType:
      throw Error("未知的图像类型!" + inputFile);
    case BitmapCheck::BilevelBmp:
      encoderInput = inputFile;
      break;
    case BitmapCheck::NeedsConvert: {
      bool saved = false;
      if (!WriteBilevelBmp(inputFile, workBmp, saved)) throw Error("图像文件加载失败!" + inputFile);
      if (!saved) throw Error("图像文件保存失败!" + workBmp);
      encoderInput = workBmp;
      break;
    }
  }

  // An argument vector and a redirection made by the spawn itself: no shell
  // ever parses the paths, so quotes or "&" in a file name stay part of it.
  os::SpawnOptions options;
  options.stdoutPath = outputFile;
  const ProcessOutcome outcome =
      RunAndWait(encoderPath, {"-t", FormatReal(threshold), "-s", encoderInput}, options,
                 Jbig2TimeLimit(PixelsOfBitmapFile(encoderInput)));
  std::string reason = DescribeOutcome(outcome);
  if (outcome.Succeeded() && !HasContent(outputFile)) reason = kJbig2NothingWritten;
  if (reason.empty()) return;
  // What the encoder left is no JBIG2 data to rely on; the failure is said
  // here, with its real reason, instead of later as an unreadable page file.
  DeleteFileRetry(outputFile, {.onFailure = OnFailure::ReturnFalse});
  throw Error(kJbig2EncodeFailed + encoderPath + "," + reason);
}

}  // namespace pixdoc
