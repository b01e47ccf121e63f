#include "convert/run_driver.h"

#include <algorithm>
#include <map>
#include <memory>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/image_executor.h"
#include "convert/pdf_library_path.h"
#include "convert/run_journal.h"
#include "convert/run_log_files.h"
#include "convert/settings_record.h"
#include "convert/run_lock.h"
#include "convert/run_output_path.h"
#include "convert/run_output_plan.h"
#include "convert/run_summary.h"
#include "ocr/ocr_environment_check.h"
#include "os/message_pump.h"
#include "store/deploy.h"
#include "util/dir_search.h"
#include "util/disk.h"
#include "util/error.h"
#include "util/log_text.h"
#include "util/message_box.h"
#include "util/paths.h"
#include "util/temp_files.h"

namespace pixdoc {

void RunFrontEnd::ShowMessage(const std::string& text) { ShowMessageBox(text); }

void RunFrontEnd::ImageStarting(int, int, const std::string&) {}

void RunFrontEnd::ImagesFinished(int, int) {}

namespace {

const char kOcrEnvironmentFailed[] = "OCR环境检查失败!";

// How long the run waits for a worker's answer before it pumps messages again.
constexpr int kWaitSliceMs = 100;

// What the search found, before anything is logged.
struct FoundImages {
  StringList files;
  std::vector<std::pair<std::string, std::string>> unreadable;  // folder, reason
  bool complete = true;  // false when the search was cut short
};

class Run {
 public:
  Run(RunFrontEnd& frontEnd, bool single, std::string inputPath, std::string outputFolder,
      const RunOptions& options)
      : frontEnd_(frontEnd),
        single_(single),
        inputPath_(std::move(inputPath)),
        outputFolder_(std::move(outputFolder)),
        options_(options) {
    // A folder given without its closing "/" would otherwise leave a double
    // separator in every mapped folder.
    if (!single_ && !inputPath_.empty() && inputPath_.back() != '/') inputPath_ += '/';
    if (!outputFolder_.empty() && outputFolder_.back() != '/') outputFolder_ += '/';
    converter_ = options_.converter ? options_.converter : ImageConverter(ConvertImageToPdf);
    root_ = single_ ? FolderOf(inputPath_) : inputPath_;
  }

  RunResult Execute() {
    if (!OcrEnvironmentReady()) return result_;
    // Before anything is shown or saved: a run that may not use the output
    // folder, or whose journal refuses it, leaves the logs (and log files)
    // of the run before it alone.
    TakeOutputFolder();
    FoundImages found = FindImages();
    if (found.complete) OpenJournal(found.files);
    frontEnd_.ClearLog(RunLog::Qualified);
    frontEnd_.ClearLog(RunLog::Unqualified);
    frontEnd_.SelectTab(kQualifiedTab);
    try {
      ConvertAll(found);
    } catch (...) {
      // The closing steps run in any case. When they fail too, their error
      // leaves instead of this one: the logs could not be saved, and that is
      // what the user must hear of.
      Close();
      throw;
    }
    Close();
    return result_;
  }

 private:
  // The images of the run; a folder the search cannot read is remembered
  // for the log.
  FoundImages FindImages() {
    FoundImages found;
    if (single_) {
      found.files.push_back(inputPath_);
      return found;
    }
    frontEnd_.SetStatusText("正在检索目录,请稍等......" + root_);
    os::PumpMessages();
    const std::string masks = TrimBlanks(frontEnd_.MaskListText());
    std::uint64_t totalSize = 0;
    SearchFiles(root_, found.files, totalSize, masks,
                {.clearFirst = true,
                 .recurse = true,
                 .fullPaths = true,
                 .showProgress = true,
                 .onUnreadable = [&found](const std::string& folder, const std::string& reason) {
                   found.unreadable.emplace_back(folder, reason);
                 }});
    DropRunFiles(found.files);
    // A search cut short found only part of the tree: no count to tell.
    found.complete = !StopRequested();
    return found;
  }

  void ConvertAll(const FoundImages& found) {
    AppendLine(RunLog::Qualified, (single_ ? "处理文件:" : "处理目录:") + inputPath_);
    AppendLine(RunLog::Qualified, "输出目录:" + outputFolder_);
    for (const auto& [folder, reason] : found.unreadable) LogUnreadableFolder(folder, reason);
    if (!found.complete) return;

    const StringList& files = found.files;
    const int count = static_cast<int>(files.size());
    result_.imageCount = count;
    AppendLine(RunLog::Qualified, "共" + std::to_string(count) + "个图像");
    if (count == 0) {
      frontEnd_.ShowMessage("图像个数为0,请检查!" + root_);
      return;
    }

    PlanOutputs(files);
    frontEnd_.SetProgressMax(count);
    frontEnd_.SetProgressPosition(0);
    os::PumpMessages();
    ConvertImages(files);
  }

  // Where the handing out of a run's images stands.
  struct Schedule {
    int count = 0;
    std::unique_ptr<ImageExecutor> executor;
    std::map<int, ImageRecord> waiting;     // finished, not yet in the logs
    std::multiset<std::string> pdfsInHand;  // PDFs being written now
    int nextToLog = 1;
    int nextToStart = 1;
    int finished = 0;
    bool interruptSent = false;
  };

  // Hands the images out in list order while the executor has room, and
  // appends their records to the logs strictly in list order as they come in.
  void ConvertImages(const StringList& files) {
    Schedule schedule;
    schedule.count = static_cast<int>(files.size());
    schedule.executor = MakeExecutor(schedule.count);
    while (schedule.nextToLog <= schedule.count) {
      // Conversions in other processes hear of the end from here.
      if (!schedule.interruptSent && os::IsTerminating()) {
        schedule.executor->Interrupt();
        schedule.interruptSent = true;
      }
      StartWhatFits(schedule, files);
      AppendWaiting(schedule.waiting, schedule.nextToLog);
      if (schedule.executor->Running() == 0) {
        if (result_.interrupted || schedule.nextToStart > schedule.count) break;
        continue;
      }
      CollectEnds(schedule);
      os::PumpMessages();
    }
    // Images that finished while an earlier one was dropped are done all the
    // same: their PDFs exist, so the logs name them too.
    for (auto& [index, record] : schedule.waiting) AppendRecord(record);
  }

  // Starts the next images while the executor has room. As one image at a
  // time: the run counts as interrupted when an image was still to be
  // started, or one in hand was dropped.
  void StartWhatFits(Schedule& schedule, const StringList& files) {
    while (schedule.nextToStart <= schedule.count && !StopRequested()) {
      const int index = schedule.nextToStart;
      const std::string& path = files[static_cast<size_t>(index - 1)];
      if (std::optional<ImageRecord> done = JournaledRecord(index, path)) {
        Finish(schedule, std::move(*done), true);
        ++schedule.nextToStart;
        continue;
      }
      const std::string outputPath = OutputPdfPath(path, root_, outputFolder_);
      // Images that share a PDF are converted in list order, so the later
      // one wins as in a run of one image at a time.
      if (!schedule.executor->HasRoom() || schedule.pdfsInHand.count(outputPath) != 0) return;
      ImageJob job =
          NewJob(index, schedule.count, path, outputPath, schedule.executor->InProcess());
      ++schedule.nextToStart;
      if (pdfsOverSources_.count(outputPath) != 0) {
        Finish(schedule, FailedImageRecord(job, kOutputIsSource + outputPath), false);
        continue;
      }
      schedule.pdfsInHand.insert(outputPath);
      schedule.executor->Start(std::move(job));
    }
  }

  // Takes the records of the conversions that ended within one wait slice.
  void CollectEnds(Schedule& schedule) {
    for (JobEnd& end : schedule.executor->Wait(kWaitSliceMs)) {
      schedule.pdfsInHand.erase(schedule.pdfsInHand.find(end.job.outputPath));
      if (end.record) {
        Finish(schedule, std::move(*end.record), false);
      } else {
        // Dropped: the run is ending and the image is simply not done.
        result_.interrupted = true;
      }
    }
  }

  // An image is done: journaled (unless its record came from the journal),
  // held until the images before it are in the logs, and counted.
  void Finish(Schedule& schedule, ImageRecord record, bool fromJournal) {
    if (!fromJournal && journal_) journal_->Append(record);
    schedule.waiting.insert_or_assign(record.index, std::move(record));
    ++schedule.finished;
    if (!schedule.executor->InProcess()) frontEnd_.SetProgressPosition(schedule.finished);
    frontEnd_.ImagesFinished(schedule.finished, schedule.count);
  }

  // The executor for this run: this process when one conversion at a time
  // is asked for (or a converter is given, which only this process has).
  std::unique_ptr<ImageExecutor> MakeExecutor(int count) {
    const int jobs = std::min(options_.jobs, count);
    if (jobs <= 1 || options_.converter) return std::make_unique<InProcessExecutor>(converter_);
    // Written once here, so the workers do not all write it at once at
    // their first image; a failure is each image's to report.
    try {
      (void)PdfLibraryPath();
    } catch (const std::exception&) {
    }
    return std::make_unique<WorkerPool>(options_.worker, jobs, TempFolder(true));
  }

  // The job of image `index`, with the settings read now; the front end
  // hears that it starts.
  ImageJob NewJob(int index, int count, const std::string& path, const std::string& outputPath,
                  bool countsAtStart) {
    frontEnd_.SetStatusText("正在处理,请稍等......" + FileNameOf(path, true));
    if (countsAtStart) frontEnd_.SetProgressPosition(index);
    frontEnd_.ImageStarting(index, count, path);
    os::PumpMessages();
    const ConversionSettings settings = frontEnd_.ReadSettings();
    ImageJob job{
        .index = index,
        .sourcePath = path,
        .outputPath = outputPath,
        .settings = settings,
        .encoderPath = options_.encoderPath.empty() ? Jbig2ExePath() : options_.encoderPath,
        .ocrHelperPath = settings.TwoLayer ? OcrHelperPath() : options_.ocrHelperPath};
    StartJournal(job.settings);
    return job;
  }

  void AppendWaiting(std::map<int, ImageRecord>& waiting, int& nextToLog) {
    for (auto it = waiting.find(nextToLog); it != waiting.end(); it = waiting.find(nextToLog)) {
      AppendRecord(it->second);
      waiting.erase(it);
      ++nextToLog;
    }
  }

  void AppendRecord(const ImageRecord& record) {
    if (record.outcome == ImageOutcome::Failed) ++result_.errorCount;
    if (record.outcome == ImageOutcome::Unqualified) ++result_.unqualifiedCount;
    ++result_.doneCount;
    const RunLog target = GoesToQualifiedLog(record) ? RunLog::Qualified : RunLog::Unqualified;
    // The record's lines are log lines already (EscapeLogText).
    for (const std::string& line : record.lines) frontEnd_.AppendLog(target, line);
  }

  // The journal's record of image `index` when it still holds: the same
  // source, unchanged since, and its PDF still there.
  std::optional<ImageRecord> JournaledRecord(int index, const std::string& path) {
    auto it = resumed_.find(index);
    if (it == resumed_.end()) return std::nullopt;
    ImageRecord record = std::move(it->second);
    resumed_.erase(it);
    if (record.sourcePath != path) return std::nullopt;
    if (!(StampOf(path) == record.source)) {
      result_.changedSources.push_back(path);
      return std::nullopt;
    }
    if (record.outcome != ImageOutcome::Failed && !EntryExists(record.outputPath)) {
      return std::nullopt;
    }
    ++result_.resumedCount;
    return record;
  }

  // The journal of this run: a new one, or, to resume, the one left by the
  // interrupted run, which must be the same run.
  void OpenJournal(const StringList& files) {
    const std::string path = outputFolder_ + kJournalName;
    std::optional<JournalContents> left = ReadJournal(path);
    JournalHeader header{.inputPath = inputPath_,
                         .outputFolder = outputFolder_,
                         .single = single_,
                         .masks = single_ ? std::string() : TrimBlanks(frontEnd_.MaskListText()),
                         .imageCount = static_cast<int>(files.size()),
                         .listDigest = ImageListDigest(files)};
    if (left && options_.journal == JournalMode::Refuse) {
      throw JournalRefusal(JournalRefusal::Kind::Left, kJournalLeft + path, path);
    }
    if (left && options_.journal == JournalMode::Resume) {
      // The settings a resumed run would convert with, read once here.
      header.settings = SettingsText(frontEnd_.ReadSettings());
      const std::vector<std::string> differences = JournalDifferences(left->header, header);
      if (!differences.empty()) {
        std::string message = kJournalMismatch;
        for (size_t i = 0; i < differences.size(); ++i) {
          message += (i == 0 ? "" : ";") + differences[i];
        }
        throw JournalRefusal(JournalRefusal::Kind::Changed, message, path);
      }
      journal_.emplace(path, *left);
      resumed_ = std::move(left->records);
      return;
    }
    // A journal left by another run is of no use to this one; the new one
    // is written when the first image starts, with the settings read for it.
    if (left) (void)DeleteFileRetry(path, {.attempts = 1});
    newJournal_ = header;
  }

  // The journal of a run that starts afresh, made before its first record.
  void StartJournal(const ConversionSettings& settings) {
    if (journal_ || !newJournal_) return;
    newJournal_->settings = SettingsText(settings);
    journal_.emplace(outputFolder_ + kJournalName, *newJournal_);
    newJournal_.reset();
  }

  // A two-layer run starts only when recognition works: otherwise nothing
  // happens at all, not even the emptying of the logs.
  bool OcrEnvironmentReady() {
    if (!frontEnd_.ReadSettings().TwoLayer) return true;
    if (ocr::CheckOcrEnvironment(OcrHelperPath(), "", true)) return true;
    result_.ocrEnvironmentFailed = true;
    frontEnd_.ShowMessage(kOcrEnvironmentFailed);
    return false;
  }

  // The helper named by the caller, else the deployed one (written on
  // first use; later calls only return its path).
  std::string OcrHelperPath() const {
    return options_.ocrHelperPath.empty() ? DeployQhOcr() : options_.ocrHelperPath;
  }

  // The output folder is made when missing and held for this run (see
  // run_lock.h); refused, the run ends here with the reason.
  void TakeOutputFolder() {
    outputLock_.emplace(outputFolder_,
                        options_.runId.empty() ? CurrentRunId() : options_.runId);
  }

  // A run into its own input tree must not take its lock file or its
  // journal for an image.
  void DropRunFiles(StringList& files) const {
    if (outputLock_) std::erase(files, outputLock_->Path());
    std::erase(files, outputFolder_ + kJournalName);
  }

  // Images that share a PDF are warned of before the first is converted
  // (the later one still wins), and a PDF path that is an image of the run
  // is remembered, so that image is never replaced.
  void PlanOutputs(const StringList& files) {
    RunOutputPlan plan = PlanRunOutputs(files, root_, outputFolder_);
    for (const std::string& warning : plan.warnings) AppendLine(RunLog::Qualified, warning);
    pdfsOverSources_ = std::move(plan.pdfsOverSources);
  }

  // Whether the application asked the run to end; from the first yes on,
  // the run counts as interrupted. An image whose conversion fails after the
  // request is dropped rather than logged: its failure is most likely the
  // interruption itself (a wait for the encoder given up), the conversion
  // has already discarded its document, and the image is simply not done;
  // the next run converts it again.
  bool StopRequested() {
    if (os::IsTerminating()) result_.interrupted = true;
    return result_.interrupted;
  }

  // A folder the search could not read is an error of the run, logged and
  // counted like a failed image, so a locked folder cannot pass for an empty one.
  void LogUnreadableFolder(const std::string& folder, const std::string& reason) {
    ++result_.unreadableFolderCount;
    AppendLine(RunLog::Unqualified,
               LogTimestamp() + " " + kUnreadableFolder + folder + " " + reason);
    AppendLine(RunLog::Unqualified, kLogSeparatorLine);
  }

  // "处理完毕!" + suffix for a run that went to its end; for one that was
  // interrupted "处理中断!已处理" + images done + "个图像", then "," + suffix.
  std::string SummaryText() const {
    if (!result_.interrupted) return kRunFinished + result_.summarySuffix;
    std::string text =
        std::string(kRunInterrupted) + "已处理" + std::to_string(result_.doneCount) + "个图像";
    if (!result_.summarySuffix.empty()) text += "," + result_.summarySuffix;
    return text;
  }

  void Close() {
    // A run that went to its end needs its journal no more; an interrupted
    // one keeps it for the run that resumes it.
    if (journal_) {
      if (result_.interrupted) {
        result_.journalPath = journal_->Path();
      } else {
        journal_->Remove();
      }
      journal_.reset();
    }
    result_.summarySuffix = SummarySuffix(result_.TotalErrorCount(), result_.unqualifiedCount);
    const std::string summary = SummaryText();
    AppendLine(RunLog::Qualified, LogTimestamp() + " " + summary);

    std::string folder = options_.logFolder.empty() ? DefaultRunLogFolder() : options_.logFolder;
    if (folder.back() != '/') folder += '/';
    const std::string qualifiedPath = folder + kQualifiedLogFileName;
    const std::string unqualifiedPath = folder + kUnqualifiedLogFileName;
    result_.qualifiedLogPath = SaveLog(qualifiedPath, RunLog::Qualified);
    result_.unqualifiedLogPath = SaveLog(unqualifiedPath, RunLog::Unqualified);

    frontEnd_.ShowMessage(summary);
    // A log that could not be saved (a full disk) is named after the summary,
    // which the user sees in any case.
    for (const std::string& failure : result_.logSaveFailures) frontEnd_.ShowMessage(failure);
    frontEnd_.SetStatusText(frontEnd_.IdleStatusText());
    frontEnd_.SetProgressPosition(0);
    frontEnd_.SelectTab(result_.summarySuffix.empty() ? kQualifiedTab : kUnqualifiedTab);
  }

  // The saved log's path, or "" when it could not be written; the reason
  // is kept for the closing message.
  std::string SaveLog(const std::string& path, RunLog log) {
    try {
      SaveRunLog(path, frontEnd_.LogLines(log));
      return path;
    } catch (const Error& error) {
      result_.logSaveFailures.push_back(EscapeLogText(error.Message()));
      return "";
    }
  }

  // Every log line made here goes through here: names from the disk may
  // hold line breaks, escape sequences or bytes that are not UTF-8, and a
  // log line must stay one line of valid UTF-8 in the memo, the log file and
  // the terminal. (An image's record holds such lines already.)
  void AppendLine(RunLog log, const std::string& text) {
    frontEnd_.AppendLog(log, EscapeLogText(text));
  }

  RunFrontEnd& frontEnd_;
  const bool single_;
  std::string inputPath_;
  std::string outputFolder_;
  const RunOptions& options_;
  ImageConverter converter_;
  std::string root_;
  RunResult result_;
  std::optional<RunLock> outputLock_;
  std::optional<RunJournal> journal_;
  std::optional<JournalHeader> newJournal_;  // the header of the journal still to write
  std::map<int, ImageRecord> resumed_;  // the journal's records not yet used
  std::set<std::string> pdfsOverSources_;
};

}  // namespace

RunResult RunConversion(RunFrontEnd& frontEnd, bool single, const std::string& inputPath,
                        const std::string& outputFolder, const RunOptions& options) {
  return Run(frontEnd, single, inputPath, outputFolder, options).Execute();
}

}  // namespace pixdoc
