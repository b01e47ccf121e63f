#include "src/run/watch/folder_watch.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "platform/os/folder_slash.h"
#include "platform/os/message_pump.h"
#include "src/run/earlier_results.h"
#include "src/run/image_job.h"
#include "src/run/pdfa_route_check.h"
#include "src/run/run_engine.h"
#include "src/run/run_executor.h"
#include "src/run/run_journal.h"
#include "src/run/run_lock.h"
#include "src/run/run_log_files.h"
#include "src/run/run_summary.h"
#include "src/run/run_output_path.h"
#include "src/run/run_volumes.h"
#include "src/run/watch/hot_folder.h"
#include "src/run/watch/watch_log_files.h"
#include "src/util/dir_search.h"
#include "src/util/error.h"
#include "src/util/paths.h"

namespace pixdoc {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

class Watch : public RunEngineUser {
 public:
  Watch(RunFrontEnd& frontEnd, const std::string& inputFolder, const std::string& outputFolder,
        const RunOptions& options, const WatchOptions& watch)
      : frontEnd_(frontEnd),
        root_(os::WithTrailingSlash(inputFolder)),
        outputFolder_(os::WithTrailingSlash(outputFolder)),
        options_(options),
        watch_(watch),
        masks_(TrimBlanks(frontEnd.MaskListText())),
        helpers_{.encoderPath = options.encoderPath, .ocrHelperPath = options.ocrHelperPath},
        logs_(frontEnd, os::WithTrailingSlash(options.logFolder.empty() ? DefaultRunLogFolder()
                                                                        : options.logFolder)),
        results_(logs_),
        hot_(root_, masks_, PathStaysInside(outputFolder_, root_) ? outputFolder_ : std::string(),
             watch.settle) {}

  RunResult Execute() {
    RequirePdfARoute(frontEnd_.ReadSettings());
    if (!OcrEnvironmentReadyFor(frontEnd_, options_)) {
      result_.ocrEnvironmentFailed = true;
      return result_;
    }
    outputLock_.emplace(outputFolder_, options_.runId.empty() ? CurrentRunId() : options_.runId,
                        RunLockJoin::Never);
    OpenJournal();
    frontEnd_.ClearLog(RunLog::Qualified);
    frontEnd_.ClearLog(RunLog::Unqualified);
    frontEnd_.SelectTab(kQualifiedTab);
    logs_.Begin();
    // Pages made apart by an earlier watch belong to images it numbered;
    // this one numbers its own.
    RemovePagesFolder(outputFolder_);
    try {
      hot_.Start();
      TakeArrivals();
      const std::unique_ptr<ImageExecutor> executor =
          MakeRunExecutor({.jobs = options_.jobs,
                           .imageCount = options_.jobs,
                           .converter = options_.converter,
                           .worker = options_.worker,
                           .pdfa = frontEnd_.ReadSettings().PdfA != PdfAConformance::None});
      frontEnd_.SetProgressMax(0);
      (void)ConvertImages(*executor, firstIndex_, firstIndex_ - 1, *this);
    } catch (...) {
      Close();
      throw;
    }
    Close();
    if (!journalFailure_.empty()) throw Error(journalFailure_);
    return result_;
  }

  // RunEngineUser
  bool Terminating() override {
    return os::IsTerminating() || !journalFailure_.empty() ||
           (watch_.stopRequested && watch_.stopRequested());
  }

  std::optional<ImageRecord> EarlierResult(int) override { return std::nullopt; }

  std::string OutputPath(int index) override {
    const Queued& unit = queued_.at(index);
    if (!unit.sources.empty()) return VolumePdfPath(unit.path, root_, outputFolder_);
    return OutputPdfPath(unit.path, root_, outputFolder_);
  }

  ImageJob NewJob(int index, const std::string& outputPath, bool inProcess) override {
    const std::string& path = queued_.at(index).path;
    frontEnd_.SetStatusText("正在处理,请稍等......" + FileNameOf(path, true));
    if (inProcess) frontEnd_.SetProgressPosition(index);
    frontEnd_.ImageStarting(index, lastIndex_ - firstIndex_ + 1, path);
    os::PumpMessages();
    ImageJob job = helpers_.Job(index, path, outputPath, frontEnd_.ReadSettings());
    job.volumeSources = queued_.at(index).sources;
    if (journalFailure_.empty()) {
      try {
        journal_->ImageStarting(job.settings);
      } catch (const Error& error) {
        journalFailure_ = error.Message();
        notKept_ = index;
      }
    }
    return job;
  }

  // A PDF path that is an image of the watch, or the source itself through
  // a link, would replace an image.
  bool OutputIsSource(int index, const std::string& outputPath) override {
    if (SameFile(outputPath, queued_.at(index).path)) return true;
    struct stat info {};
    return PathStaysInside(outputPath, root_) && ::lstat(outputPath.c_str(), &info) == 0 &&
           SearchKeepsFile(FolderOf(outputPath), FileNameOf(outputPath, true), masks_);
  }

  std::string PagesFolder(int index) override { return PagesFolderOf(outputFolder_, index); }

  // The record is kept with the source as it was found complete: a file
  // changed while it was converted is met again, with its new stamp.
  void Finished(const ImageRecord& ended, bool, int finished, bool inProcess) override {
    ImageRecord record = ended;
    const Queued& image = queued_.at(record.index);
    record.source = image.stamp;
    if (journalFailure_.empty()) {
      try {
        journal_->Append(record);
      } catch (const Error& error) {
        journalFailure_ = error.Message();
        notKept_ = record.index;
      }
    }
    done_[image.path] = image.stamp;
    inHand_.erase(Key(image.path, image.stamp));
    if (!inProcess) frontEnd_.SetProgressPosition(finished);
    frontEnd_.ImagesFinished(finished, lastIndex_ - firstIndex_ + 1);
  }

  void InListOrder(const ImageRecord& record) override {
    results_.Add(record.index == notKept_ ? EndNotKeptRecord(record, journalFailure_) : record);
    queued_.erase(record.index);
  }

  void Idle() override {
    os::PumpMessages();
    hot_.Wait(0);
    TakeArrivals();
  }

  std::optional<int> GrownLast() override { return lastIndex_; }

  void AwaitImages() override {
    os::PumpMessages();
    int timeoutMs = watch_.pumpEveryMs;
    if (!quietFolders_.empty()) {
      Clock::time_point first = Clock::time_point::max();
      for (const auto& [folder, quiet] : quietFolders_) first = std::min(first, quiet);
      const auto due = std::chrono::ceil<std::chrono::milliseconds>(
          std::max(first - Clock::now(), Clock::duration{}));
      if (timeoutMs < 0 || due.count() < timeoutMs) timeoutMs = static_cast<int>(due.count());
    }
    hot_.Wait(timeoutMs);
    TakeArrivals();
  }

 private:
  using Clock = HotFolder::Clock;

  // An image, or with PdfPerFolder a folder (without its closing "/") and
  // its images at the moment it was quiet.
  struct Queued {
    std::string path;
    SourceStamp stamp;
    std::vector<std::string> sources;
  };
  using FileKey = std::tuple<std::string, std::uint64_t, std::int64_t>;
  static FileKey Key(const std::string& path, const SourceStamp& stamp) {
    return {path, stamp.size, stamp.mtimeNs};
  }

  // The files complete now that the watch has no record of as they are,
  // and that are not already in hand as they are, join the list; what the
  // watch has to say of the tree goes to the logs.
  void TakeArrivals() {
    if (const std::string notice = hot_.TakeSearchNotice(); !notice.empty()) {
      results_.AppendLine(RunLog::Qualified, LogTimestamp() + " " + notice);
    }
    for (const auto& [folder, reason] : hot_.TakeUnreadable()) {
      results_.AppendLine(RunLog::Unqualified,
                          LogTimestamp() + " " + kUnreadableFolder + folder + " " + reason);
      results_.AppendLine(RunLog::Unqualified, kLogSeparatorLine);
    }
    const bool volumes = frontEnd_.ReadSettings().PdfPerFolder;
    for (auto& [path, stamp] : hot_.TakeComplete()) {
      // A folder of one PDF waits until it has been quiet for the settle time.
      if (volumes) {
        quietFolders_[VolumeFolderOf(path)] = Clock::now() + watch_.settle;
        continue;
      }
      Enqueue({.path = path, .stamp = stamp});
    }
    TakeQuietFolders();
  }

  // The folders quiet now, each with its images as they are, unless the
  // watch has made its PDF of them as they are.
  void TakeQuietFolders() {
    const Clock::time_point now = Clock::now();
    for (auto it = quietFolders_.begin(); it != quietFolders_.end();) {
      const std::string folder = os::WithTrailingSlash(it->first);
      if (it->second > now || hot_.WaitsIn(folder)) {
        ++it;
        continue;
      }
      StringList images;
      std::uint64_t size = 0;
      SearchFiles(folder, images, size, masks_, {.fullPaths = true});
      if (!images.empty()) {
        Enqueue({.path = it->first, .stamp = StampOf(it->first), .sources = std::move(images)});
      }
      it = quietFolders_.erase(it);
    }
  }

  void Enqueue(Queued unit) {
    if (const auto done = done_.find(unit.path); done != done_.end() && done->second == unit.stamp) {
      return;
    }
    if (!inHand_.insert(Key(unit.path, unit.stamp)).second) return;
    queued_.emplace(++lastIndex_, std::move(unit));
  }

  // The journal of the watch into this output folder: continued when it is
  // this watch's (else refused as a resume of another run is), its records
  // the files done so far and the logs so far.
  void OpenJournal() {
    const std::string path = outputFolder_ + kWatchJournalName;
    std::optional<JournalContents> left = ReadJournal(path);
    journal_.emplace(path, JournalMode::Resume,
                     JournalHeader{.inputPath = root_,
                                   .outputFolder = outputFolder_,
                                   .single = false,
                                   .masks = masks_,
                                   .imageCount = 0,
                                   .listDigest = ImageListDigest({})},
                     [this] { return frontEnd_.ReadSettings(); });
    results_.WriteHeader(false, root_, outputFolder_, {});
    if (!left) return;
    for (const auto& [index, record] : left->records) {
      const std::optional<ImageRecord> rebuilt = RebuiltRecord(record);
      results_.Add(rebuilt ? *rebuilt : record);
      done_[record.sourcePath] = record.source;
      firstIndex_ = index + 1;
    }
    lastIndex_ = firstIndex_ - 1;
  }

  // The watch ends as an interrupted run does: its summary is appended to
  // the qualified log and shown.
  void Close() {
    RemovePagesFolder(outputFolder_);
    if (journal_) result_.journalPath = journal_->Close(true);
    result_.interrupted = true;
    result_.counts = results_.Counts();
    // A watch's images are those it has ended.
    result_.counts.images = result_.counts.done;
    result_.summarySuffix = results_.SummarySuffix();
    const std::string summary =
        SummaryText(true, result_.counts.done, result_.summarySuffix);
    try {
      results_.AppendLine(RunLog::Qualified, LogTimestamp() + " " + summary);
      result_.logs.qualifiedPath = logs_.QualifiedPath();
      result_.logs.unqualifiedPath = logs_.UnqualifiedPath();
    } catch (const Error& error) {
      result_.logs.failures.push_back(error.Message());
    }
    frontEnd_.ShowMessage(summary);
    for (const std::string& failure : result_.logs.failures) frontEnd_.ShowMessage(failure);
    frontEnd_.SetStatusText(frontEnd_.IdleStatusText());
    frontEnd_.SetProgressPosition(0);
    frontEnd_.SelectTab(result_.summarySuffix.empty() ? kQualifiedTab : kUnqualifiedTab);
  }

  RunFrontEnd& frontEnd_;
  const std::string root_;
  const std::string outputFolder_;
  const RunOptions& options_;
  const WatchOptions watch_;
  const std::string masks_;
  const RunHelpers helpers_;
  WatchLogFiles logs_;
  RunResults results_;
  HotFolder hot_;
  RunResult result_;
  std::optional<RunLock> outputLock_;
  std::optional<RunJournalSession> journal_;
  std::map<std::string, SourceStamp> done_;  // each file's stamp as last ended
  std::set<FileKey> inHand_;  // in the list, not yet ended
  std::map<int, Queued> queued_;  // by number, until logged
  // With PdfPerFolder: folders whose images changed, by the time they are quiet.
  std::map<std::string, Clock::time_point> quietFolders_;
  int firstIndex_ = 1;
  int lastIndex_ = 0;
  std::string journalFailure_;
  int notKept_ = 0;
};

}  // namespace

RunResult WatchFolder(RunFrontEnd& frontEnd, const std::string& inputFolder,
                      const std::string& outputFolder, const RunOptions& options,
                      const WatchOptions& watch) {
  return Watch(frontEnd, inputFolder, outputFolder, options, watch).Execute();
}

}  // namespace pixdoc
