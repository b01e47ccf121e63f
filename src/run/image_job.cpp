#include "src/run/image_job.h"

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <exception>

#include "platform/os/folder_slash.h"
#include "platform/os/message_pump.h"
#include "src/image/staged_output.h"
#include "src/image/text_output_files.h"
#include "src/ocr/helper/kept_helper.h"
#include "src/run/program_build.h"
#include "src/run/settings_record.h"
#include "src/run/workers/image_time_limit.h"
#include "src/util/date_time.h"
#include "src/util/disk.h"
#include "src/util/log_text.h"

namespace pixdoc {
namespace {

const char kImageHeaderTail[] = ".* * * * * * * * * * ";
const char kSeparatorLine[] = "----------";

std::string ImageHeader(int index) { return ImageHeaderLine(LogTimestamp(), index); }

// The job's source as its conversion starts: the image's stamp, or each
// image of a volume stamped and the stamp they give.
struct JobStamps {
  SourceStamp source;
  std::vector<StampedImage> volumeImages;
};

JobStamps StampsOf(const ImageJob& job) {
  if (job.volumeSources.empty()) return {StampOf(job.sourcePath), {}};
  std::vector<StampedImage> images = StampImages(job.volumeSources);
  const SourceStamp volume = VolumeStamp(images);
  return {volume, std::move(images)};
}

ImageRecord NewRecord(const ImageJob& job, const JobStamps& stamps) {
  ImageRecord record;
  record.index = job.index;
  record.sourcePath = job.sourcePath;
  record.outputPath = job.outputPath;
  record.source = stamps.source;
  record.volumeImages = stamps.volumeImages;
  return record;
}

// The bytes of the job's source, a volume's images together.
std::uint64_t JobBytes(const ImageJob& job) {
  const auto bytesOf = [](const std::string& path) {
    const std::uint64_t bytes = FileSize64(path, {.missingAsZero = true});
    return bytes == kUnknownSize ? std::uint64_t{0} : bytes;
  };
  if (job.volumeSources.empty()) return bytesOf(job.sourcePath);
  std::uint64_t total = 0;
  for (const std::string& source : job.volumeSources) total += bytesOf(source);
  return total;
}

// The failure lines: what the conversion logged before it failed is dropped,
// the error line says all the user can act on. `failed`: the file the line
// names (the image of a volume that failed), else the job's source with its
// size (a volume's: its images' sizes together, as its log lines give it).
ImageRecord FailureRecord(const ImageJob& job, const JobStamps& stamps,
                          const std::string& message, const std::string& failed = {}) {
  ImageRecord record = NewRecord(job, stamps);
  record.outcome = ImageOutcome::Failed;
  const std::string& named = failed.empty() ? job.sourcePath : failed;
  const std::uint64_t size = failed.empty() && !job.volumeSources.empty()
                                 ? JobBytes(job)
                                 : FileSize64(named, {.missingAsZero = true});
  record.lines = {EscapeLogText(ImageHeader(job.index)),
                  EscapeLogText(message + " " + named + " 大小:" + std::to_string(size)),
                  kSeparatorLine};
  return record;
}

// The OCR helper kept for the image's pages has the image's time limit, in
// this process as in a worker (whose run also ends it at that limit): a
// stopped or stuck helper fails the image instead of holding the run.
class HelperTimeLimit {
 public:
  explicit HelperTimeLimit(const ImageJob& job) {
    ocr::SetKeptHelperTimeLimit(ImageTimeLimit(JobBytes(job)));
  }
  ~HelperTimeLimit() { ocr::ClearKeptHelperTimeLimit(); }
  HelperTimeLimit(const HelperTimeLimit&) = delete;
  HelperTimeLimit& operator=(const HelperTimeLimit&) = delete;
};

}  // namespace

std::string ImageHeaderLine(const std::string& timestamp, int index) {
  return timestamp + " " + std::to_string(index) + kImageHeaderTail;
}

std::string LogTimestamp() {
  const std::time_t now = std::time(nullptr);
  return FormatDate(now) + " " + FormatTime(now);
}

namespace {

// The volume of a job of several images, with the pages made apart for it.
Volume VolumeOf(const ImageJob& job) {
  Volume volume{.folderPath = job.sourcePath, .sources = job.volumeSources};
  if (!job.pages.folder.empty()) {
    volume.preparedPages = [&job](int index, const std::string& source) {
      return std::optional<PreparedPages>(PreparedPages{
          .folder = job.pages.folder + std::to_string(index) + "/",
          .key = PreparedPagesKey(job, source)});
    };
  }
  return volume;
}

std::optional<ImageRecord> ConvertWholeImage(const ImageJob& job, const ImageConverter& converter) {
  const JobStamps source = StampsOf(job);
  ImageLog imageLog;
  std::string message;
  try {
    imageLog.push_back(ImageHeader(job.index));
    // A conversion of this PDF that was killed earlier left its hidden file.
    RemoveStagedLeftovers(job.outputPath);
    for (const std::string& path : TextOutputPaths(job.outputPath, job.settings)) {
      RemoveStagedLeftovers(path);
    }
    const bool qualified =
        job.volumeSources.empty()
            ? converter(job.encoderPath, job.ocrHelperPath, job.sourcePath, job.outputPath,
                        job.settings, imageLog)
            : ConvertVolumeToPdf(job.encoderPath, job.ocrHelperPath, VolumeOf(job),
                                 job.outputPath, job.settings, imageLog);
    ImageRecord record = NewRecord(job, source);
    record.outcome = qualified ? ImageOutcome::Qualified : ImageOutcome::Unqualified;
    for (const std::string& line : imageLog) record.lines.push_back(EscapeLogText(line));
    // What the conversion published under the PDF's name, measured here so
    // a later run can tell this PDF from any other of the same size.
    if (const std::optional<FileFacts> pdf = ReadFileFacts(job.outputPath)) {
      record.pdfSize = pdf->size;
      record.pdfDigest = pdf->digest;
    }
    // The text files beside the PDF took their names with it.
    for (const std::string& path : TextOutputPaths(job.outputPath, job.settings)) {
      if (const std::optional<FileFacts> side = ReadFileFacts(path)) {
        record.sideOutputs.push_back({path, side->size, side->digest});
      }
    }
    return record;
  } catch (const VolumeImageFailure& error) {
    if (os::IsTerminating()) return std::nullopt;
    return FailureRecord(job, source, error.what(), error.Image());
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
    message = "未知错误!";
  }
  if (os::IsTerminating()) return std::nullopt;
  return FailureRecord(job, source, message);
}

// Removes the folder of an image's pages, only when it is a folder itself
// (a link planted under its name is not followed).
void RemovePreparedPages(std::string folder) {
  folder = os::WithoutTrailingSlashes(std::move(folder));
  struct stat info {};
  if (folder.empty() || folder == "/" || ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  DeleteFolderTree(folder, OnFailure::ReturnFalse);
}

std::optional<ImageRecord> PreparePageJob(const ImageJob& job) {
  ImageRecord record = NewRecord(job, StampsOf(job));
  try {
    PrepareImagePage(job.encoderPath, job.ocrHelperPath, job.sourcePath, job.outputPath,
                     job.settings, job.page, job.pages);
    record.outcome = ImageOutcome::Qualified;
  } catch (...) {
    if (os::IsTerminating()) return std::nullopt;
    record.outcome = ImageOutcome::Failed;
  }
  return record;
}

}  // namespace

std::string PreparedPagesKey(const ImageJob& job, const std::string& source) {
  // The file under the source's name, as the system knows it: a file put in
  // its place, or written over, has another inode or change time, whatever
  // its size and modification time say (a copy may keep those).
  struct stat info {};
  std::string file = "-";
  if (::stat(source.c_str(), &info) == 0) {
    file = std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ctim.tv_sec) +
           "." + std::to_string(info.st_ctim.tv_nsec) + " " + std::to_string(info.st_dev) +
           " " + std::to_string(info.st_ino);
  }
  return ProgramBuild() + "\n" + source + "\n" + file + "\n" + SettingsText(job.settings) +
         "\n" + job.encoderPath + "\n" + job.ocrHelperPath;
}

std::optional<ImageRecord> ConvertImageJob(const ImageJob& job, const ImageConverter& converter) {
  const HelperTimeLimit helperLimit(job);
  if (job.pages.folder.empty()) return ConvertWholeImage(job, converter);
  if (job.page >= 0) return PreparePageJob(job);
  if (!job.volumeSources.empty()) {
    // A volume's pages are taken image by image (VolumeOf).
    std::optional<ImageRecord> record = ConvertWholeImage(job, converter);
    if (record) RemovePreparedPages(job.pages.folder);
    return record;
  }
  std::optional<ImageRecord> record;
  {
    const UsingPreparedPages using_(job.pages);
    record = ConvertWholeImage(job, converter);
  }
  if (record) RemovePreparedPages(job.pages.folder);
  return record;
}

ImageRecord EndNotKeptRecord(const ImageRecord& ended, const std::string& message) {
  ImageRecord record = ended;
  record.outcome = ImageOutcome::Failed;
  record.pdfSize = 0;
  record.pdfDigest.clear();
  // A volume's size is its images' together, as its record gives them.
  const std::uint64_t size = ended.volumeImages.empty()
                                 ? FileSize64(ended.sourcePath, {.missingAsZero = true})
                                 : ended.source.size;
  record.lines = {ended.lines.empty() ? EscapeLogText(ImageHeader(ended.index)) : ended.lines[0],
                  EscapeLogText(message + " " + ended.sourcePath + " 大小:" +
                                std::to_string(size)),
                  kSeparatorLine};
  return record;
}

ImageRecord FailedImageRecord(const ImageJob& job, const std::string& message) {
  return FailureRecord(job, StampsOf(job), message);
}

}  // namespace pixdoc
