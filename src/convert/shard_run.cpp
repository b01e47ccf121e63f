/*
 * Converts one shard's contiguous range of planned images to PDFs, appending each outcome to the
 * shard's record journal so that a later attempt can resume. RunShard checks the shard index, and
 * the Shard constructor parses the settings from the plan header. Execute checks the OCR
 * environment when two-layer output is on, takes the run lock, opens or continues the journal, and
 * converts the range. ConvertRange reuses earlier records that still hold and starts the other
 * images on an executor. It never runs two images that write the same PDF at once, and it polls
 * for job ends and termination in short slices.
 */
#include "convert/shard_run.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "convert/convert_image.h"
#include "convert/image_executor.h"
#include "convert/pdf_library_path.h"
#include "convert/run_lock.h"
#include "convert/settings_record.h"
#include "ocr/ocr_environment_check.h"
#include "os/message_pump.h"
#include "store/deploy.h"
#include "util/disk.h"
#include "util/error.h"
#include "util/temp_files.h"

namespace pixdoc {
namespace {

// This is the longest single wait for job ends, so a termination request is noticed within about
// this time.
constexpr int kWaitSliceMs = 100;

class Shard {
 public:
  Shard(const RunPlan& plan, const std::string& runFolder, int shard, const ShardOptions& options)
      : plan_(plan), options_(options), range_(plan.shards[static_cast<size_t>(shard)]) {
    result_.recordPath = ShardRecordPath(runFolder, shard);
    result_.imageCount = range_.Size();
    const std::optional<ConversionSettings> settings = ParseSettingsText(plan.header.settings);
    // Settings that cannot be parsed make the whole plan count as unreadable, and the message
    // names the plan file.
    if (!settings) throw Error(kPlanUnreadable + runFolder + kPlanFileName);
    settings_ = *settings;
  }

  ShardResult Execute() {
    // A failed OCR check returns before the lock and the journal, so nothing is recorded and only
    // imageCount is set.
    if (settings_.TwoLayer &&
        !ocr::CheckOcrEnvironment(OcrHelperPath(), "", true)) {
      result_.ocrEnvironmentFailed = true;
      return result_;
    }
    // The lock is taken before the journal is opened and held until Execute returns.
    const RunLock lock(plan_.header.outputFolder, plan_.runId);
    OpenRecords();
    ConvertRange();
    return result_;
  }

 private:
  std::string OcrHelperPath() const {
    return options_.ocrHelperPath.empty() ? DeployQhOcr() : options_.ocrHelperPath;
  }

  // The shard's record file: continued when an earlier attempt left one.
  void OpenRecords() {
    const std::string& path = result_.recordPath;
    std::optional<JournalContents> left = ReadJournal(path);
    // When there is no earlier journal, a fresh one is started with the plan's header.
    if (!left) {
      records_.emplace(path, plan_.header);
      return;
    }
    const std::vector<std::string> differences = JournalDifferences(left->header, plan_.header);
    // A header that differs is refused with the Changed kind, and its differences are joined with
    // ";", as in "A;B".
    if (!differences.empty()) {
      std::string message = kJournalMismatch;
      for (size_t i = 0; i < differences.size(); ++i) message += (i == 0 ? "" : ";") + differences[i];
      throw JournalRefusal(JournalRefusal::Kind::Changed, message, path);
    }
    records_.emplace(path, *left);
    // The earlier records are kept apart and consumed one at a time by EarlierRecord.
    earlier_ = std::move(left->records);
  }

  // An earlier attempt's record of image `index` when it still holds: the
  // same source, unchanged since, and its PDF still there.
  std::optional<ImageRecord> EarlierRecord(int index, const PlannedImage& image) {
    auto it = earlier_.find(index);
    if (it == earlier_.end()) return std::nullopt;
    ImageRecord record = std::move(it->second);
    // Erasing the entry means each earlier record is judged only once, and a second call for the
    // same index gets nothing.
    earlier_.erase(it);
    if (record.sourcePath != image.sourcePath) return std::nullopt;
    if (!(StampOf(image.sourcePath) == record.source)) {
      result_.changedSources.push_back(image.sourcePath);
      return std::nullopt;
    }
    // A failed record is kept without checking for its PDF, since none is expected. A success
    // whose PDF has gone is converted again.
    if (record.outcome != ImageOutcome::Failed && !EntryExists(record.outputPath)) {
      return std::nullopt;
    }
    return record;
  }

  void Count(const ImageRecord& record) {
    ++result_.doneCount;
    if (record.outcome == ImageOutcome::Failed) ++result_.errorCount;
    if (record.outcome == ImageOutcome::Unqualified) ++result_.unqualifiedCount;
  }

  void Finish(const ImageRecord& record) {
    // A record is appended before it is counted and reported. Resumed records go through Count
    // only, because the journal already holds them.
    records_->Append(record);
    Count(record);
    if (options_.onRecord) options_.onRecord(record);
  }

  std::unique_ptr<ImageExecutor> MakeExecutor() {
    // Workers are capped at the range size, so 8 jobs over 3 images give 3 workers. An injected
    // converter always runs in process.
    const int jobs = std::min(options_.jobs, range_.Size());
    if (jobs <= 1 || options_.converter) {
      return std::make_unique<InProcessExecutor>(
          options_.converter ? options_.converter : ImageConverter(ConvertImageToPdf));
    }
    // Written once here rather than by every worker at its first image; a
    // failure is each image's to report.
    try {
      (void)PdfLibraryPath();
    } catch (const std::exception&) {
    }
    return std::make_unique<WorkerPool>(options_.worker, jobs, TempFolder(true));
  }

  ImageJob NewJob(int index, const PlannedImage& image) const {
    return {.index = index,
            .sourcePath = image.sourcePath,
            .outputPath = image.outputPath,
            .settings = settings_,
            .encoderPath = options_.encoderPath.empty() ? Jbig2ExePath() : options_.encoderPath,
            .ocrHelperPath = settings_.TwoLayer ? OcrHelperPath() : options_.ocrHelperPath};
  }

  // Hands the images out in list order while the executor has room; images
  // that write one PDF are converted one after the other, the later last.
  void ConvertRange() {
    if (range_.Size() == 0) return;
    std::unique_ptr<ImageExecutor> executor = MakeExecutor();
    std::multiset<std::string> pdfsInHand;
    int next = range_.first;
    bool interruptSent = false;
    while (true) {
      // The interrupt is sent only once, and the loop goes on to collect the jobs that end
      // afterwards.
      if (!interruptSent && os::IsTerminating()) {
        executor->Interrupt();
        interruptSent = true;
      }
      while (next <= range_.last && !os::IsTerminating()) {
        const PlannedImage& image = plan_.images[static_cast<size_t>(next - 1)];
        // Resumed images need no room on the executor, so they are passed over even while it is
        // full.
        if (std::optional<ImageRecord> done = EarlierRecord(next, image)) {
          ++result_.resumedCount;
          Count(*done);
          ++next;
          continue;
        }
        // The image is not taken yet: next stays on it so that it is tried again on the next pass,
        // which keeps list order.
        if (!executor->HasRoom() || pdfsInHand.count(image.outputPath) != 0) break;
        ImageJob job = NewJob(next, image);
        ++next;
        // An output path equal to the source is recorded as failed without running any conversion.
        if (image.outputIsSource) {
          Finish(FailedImageRecord(job, kOutputIsSource + image.outputPath));
          continue;
        }
        pdfsInHand.insert(image.outputPath);
        executor->Start(std::move(job));
      }
      if (executor->Running() == 0) {
        if (next > range_.last || os::IsTerminating()) break;
        continue;
      }
      for (JobEnd& end : executor->Wait(kWaitSliceMs)) {
        // Only one copy of the path is erased, because the multiset may hold that PDF for other
        // jobs.
        pdfsInHand.erase(pdfsInHand.find(end.job.outputPath));
        // A job end without a record is neither appended nor counted, so that image stays undone.
        if (end.record) Finish(*end.record);
      }
    }
    // The shard counts as interrupted only when images are left undone: finishing 10 of 10 while
    // terminating gives false.
    result_.interrupted = result_.doneCount < result_.imageCount && os::IsTerminating();
  }

  const RunPlan& plan_;
  const ShardOptions& options_;
  const ShardRange range_;
  ConversionSettings settings_;
  ShardResult result_;
  // The journal is held in an optional because it is opened only in OpenRecords, after the lock is
  // taken.
  std::optional<RunJournal> records_;
  std::map<int, ImageRecord> earlier_;
};

}  // namespace

ShardResult RunShard(const RunPlan& plan, const std::string& runFolder, int shard,
                     const ShardOptions& options) {
  if (shard < 0 || static_cast<size_t>(shard) >= plan.shards.size()) {
    // The message gives the valid range, so with 3 shards a request for shard 5 shows "(0-2)".
    throw Error(kNoSuchShard + std::to_string(shard) + " (0-" +
                std::to_string(plan.shards.size() - 1) + ")");
  }
  return Shard(plan, runFolder, shard, options).Execute();
}

}  // namespace pixdoc
