#include "src/run/image_job.h"

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <exception>

#include "platform/os/message_pump.h"
#include "src/image/staged_output.h"
#include "src/image/text_output_files.h"
#include "src/util/date_time.h"
#include "src/util/disk.h"
#include "src/util/log_text.h"

namespace pixdoc {
namespace {

const char kImageHeaderTail[] = ".* * * * * * * * * * ";
const char kSeparatorLine[] = "----------";

std::string ImageHeader(int index) {
  return LogTimestamp() + " " + std::to_string(index) + kImageHeaderTail;
}

ImageRecord NewRecord(const ImageJob& job, const SourceStamp& source) {
  ImageRecord record;
  record.index = job.index;
  record.sourcePath = job.sourcePath;
  record.outputPath = job.outputPath;
  record.source = source;
  return record;
}

// The failure lines: what the conversion logged before it failed is dropped,
// the error line says all the user can act on.
ImageRecord FailureRecord(const ImageJob& job, const SourceStamp& source,
                          const std::string& message) {
  ImageRecord record = NewRecord(job, source);
  record.outcome = ImageOutcome::Failed;
  const std::uint64_t size = FileSize64(job.sourcePath, {.missingAsZero = true});
  record.lines = {EscapeLogText(ImageHeader(job.index)),
                  EscapeLogText(message + " " + job.sourcePath + " 大小:" + std::to_string(size)),
                  kSeparatorLine};
  return record;
}

}  // namespace

std::string LogTimestamp() {
  const std::time_t now = std::time(nullptr);
  return FormatDate(now) + " " + FormatTime(now);
}

std::optional<ImageRecord> ConvertImageJob(const ImageJob& job, const ImageConverter& converter) {
  const SourceStamp source = StampOf(job.sourcePath);
  ImageLog imageLog;
  std::string message;
  try {
    imageLog.push_back(ImageHeader(job.index));
    // A conversion of this PDF that was killed earlier left its hidden file.
    RemoveStagedLeftovers(job.outputPath);
    for (const std::string& path : TextOutputPaths(job.outputPath, job.settings)) {
      RemoveStagedLeftovers(path);
    }
    const bool qualified = converter(job.encoderPath, job.ocrHelperPath, job.sourcePath,
                                     job.outputPath, job.settings, imageLog);
    ImageRecord record = NewRecord(job, source);
    record.outcome = qualified ? ImageOutcome::Qualified : ImageOutcome::Unqualified;
    for (const std::string& line : imageLog) record.lines.push_back(EscapeLogText(line));
    // The text files beside the PDF took their names with it.
    for (const std::string& path : TextOutputPaths(job.outputPath, job.settings)) {
      struct stat info {};
      if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        record.sideOutputs.push_back({path, static_cast<std::uint64_t>(info.st_size)});
      }
    }
    return record;
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
    message = "未知错误!";
  }
  if (os::IsTerminating()) return std::nullopt;
  return FailureRecord(job, source, message);
}

ImageRecord EndNotKeptRecord(const ImageRecord& ended, const std::string& message) {
  ImageRecord record = ended;
  record.outcome = ImageOutcome::Failed;
  const std::uint64_t size = FileSize64(ended.sourcePath, {.missingAsZero = true});
  record.lines = {ended.lines.empty() ? EscapeLogText(ImageHeader(ended.index)) : ended.lines[0],
                  EscapeLogText(message + " " + ended.sourcePath + " 大小:" +
                                std::to_string(size)),
                  kSeparatorLine};
  return record;
}

ImageRecord FailedImageRecord(const ImageJob& job, const std::string& message) {
  return FailureRecord(job, StampOf(job.sourcePath), message);
}

}  // namespace pixdoc
