#include "src/run/run_driver.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/os/folder_slash.h"
#include "platform/os/message_pump.h"
#include "src/run/earlier_results.h"
#include "src/run/image_job.h"
#include "src/run/pdfa_route_check.h"
#include "src/run/run_engine.h"
#include "src/run/run_executor.h"
#include "src/run/run_images.h"
#include "src/run/run_journal.h"
#include "src/run/run_lock.h"
#include "src/run/run_output_path.h"
#include "src/run/run_output_plan.h"
#include "src/run/run_volumes.h"
#include "src/util/error.h"
#include "src/util/message_box.h"
#include "src/util/paths.h"

namespace pixdoc {

void RunFrontEnd::ShowMessage(const std::string& text) { ShowMessageBox(text); }

void RunFrontEnd::ImageStarting(int, int, const std::string&) {}

void RunFrontEnd::ImagesFinished(int, int) {}

namespace {

// The front end's memos as the run's logs.
class FrontEndLogs : public RunLogs {
 public:
  explicit FrontEndLogs(RunFrontEnd& frontEnd) : frontEnd_(frontEnd) {}
  void Append(RunLog log, const std::string& line) override { frontEnd_.AppendLog(log, line); }
  [[nodiscard]] std::vector<std::string> Lines(RunLog log) const override {
    return frontEnd_.LogLines(log);
  }

 private:
  RunFrontEnd& frontEnd_;
};

// A run on one machine: its images, its journal and its front end around
// the run engine.
class Run : public RunEngineUser {
 public:
  Run(RunFrontEnd& frontEnd, bool single, std::string inputPath, std::string outputFolder,
      const RunOptions& options)
      : frontEnd_(frontEnd),
        single_(single),
        inputPath_(std::move(inputPath)),
        outputFolder_(std::move(outputFolder)),
        options_(options),
        helpers_{.encoderPath = options.encoderPath, .ocrHelperPath = options.ocrHelperPath},
        logs_(frontEnd),
        results_(logs_) {
    // A folder given without its closing "/" would otherwise leave a double
    // separator in every mapped folder.
    if (!single_ && !inputPath_.empty()) inputPath_ = os::WithTrailingSlash(inputPath_);
    if (!outputFolder_.empty()) outputFolder_ = os::WithTrailingSlash(outputFolder_);
    root_ = RunRootFolder(single_, inputPath_);
  }

  RunResult Execute() {
    RequirePdfARoute(frontEnd_.ReadSettings());
    if (!OcrEnvironmentReady()) return result_;
    // Before anything is shown or saved: a run that may not use the output
    // folder, or whose journal refuses it, leaves the logs (and log files)
    // of the run before it alone.
    TakeOutputFolder();
    const RunImages found = FindImages();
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

  // RunEngineUser
  std::optional<ImageRecord> EarlierResult(int index) override {
    if (!journal_) return std::nullopt;
    return journal_->Earlier().TakeOver(index, File(index), OutputPath(index),
                                        replacedLater_.count(index) != 0, VolumeSources(index));
  }

  std::string OutputPath(int index) override {
    if (!volumes_.empty()) return VolumePdfPath(File(index), root_, outputFolder_);
    return OutputPdfPath(File(index), root_, outputFolder_);
  }

  // The front end hears that the image starts; its settings are read now.
  ImageJob NewJob(int index, const std::string& outputPath, bool inProcess) override {
    const std::string& path = File(index);
    frontEnd_.SetStatusText("正在处理,请稍等......" + FileNameOf(path, true));
    if (inProcess) frontEnd_.SetProgressPosition(index);
    frontEnd_.ImageStarting(index, Count(), path);
    os::PumpMessages();
    ImageJob job = helpers_.Job(index, path, outputPath, frontEnd_.ReadSettings());
    job.volumeSources = VolumeSources(index);
    // A journal that cannot even be made (a full or append-only folder) is
    // a journal that cannot take this image's record: the same failure.
    if (journal_ && journalFailure_.empty()) {
      try {
        journal_->ImageStarting(job.settings);
      } catch (const Error& error) {
        journalFailure_ = error.Message();
        notKept_ = index;
      }
    }
    return job;
  }

  bool OutputIsSource(int, const std::string& outputPath) override {
    return pdfsOverSources_.count(outputPath) != 0;
  }

  std::string PagesFolder(int index) override { return PagesFolderOf(outputFolder_, index); }

  // Journaled (unless its record came from the journal); the front end
  // hears how far the run is. Records are counted and logged in list order.
  // An image whose record the journal could not take is a failed image of
  // the run, so the saved logs say what went wrong; the run goes on without
  // a journal, every image logged as it ends, and fails when it is over.
  void Finished(const ImageRecord& record, bool earlier, int finished, bool inProcess) override {
    if (!earlier && journal_ && journalFailure_.empty()) {
      try {
        journal_->Append(record);
      } catch (const Error& error) {
        journalFailure_ = error.Message();
        notKept_ = record.index;
      }
    }
    if (!inProcess) frontEnd_.SetProgressPosition(finished);
    frontEnd_.ImagesFinished(finished, Count());
  }

  void InListOrder(const ImageRecord& record) override {
    results_.Add(record.index == notKept_ ? EndNotKeptRecord(record, journalFailure_) : record);
  }

  void Idle() override { os::PumpMessages(); }

 private:
  const std::string& File(int index) const { return files_[static_cast<size_t>(index - 1)]; }
  // The images of unit `index` when it is a folder made into one PDF; else none.
  StringList VolumeSources(int index) const {
    return volumes_.empty() ? StringList() : volumes_[static_cast<size_t>(index - 1)];
  }
  int Count() const { return static_cast<int>(files_.size()); }

  // The images of the run; a folder the search cannot read is remembered
  // for the log.
  RunImages FindImages() {
    std::string masks;
    if (!single_) {
      frontEnd_.SetStatusText("正在检索目录,请稍等......" + root_);
      os::PumpMessages();
      masks = TrimBlanks(frontEnd_.MaskListText());
    }
    RunImages found = CollectRunImages({.single = single_,
                                        .inputPath = inputPath_,
                                        .outputFolder = outputFolder_,
                                        .masks = masks,
                                        .showProgress = true});
    // A search cut short found only part of the tree: no count to tell.
    if (!found.complete) result_.interrupted = true;
    return found;
  }

  void ConvertAll(const RunImages& found) {
    results_.WriteHeader(single_, inputPath_, outputFolder_, found.unreadable);
    if (!found.complete) return;

    files_ = found.files;
    // One PDF per folder: the run's units are the folders, each with its
    // images in the run's order.
    if (!single_ && frontEnd_.ReadSettings().PdfPerFolder) GroupIntoVolumes();
    results_.WriteImageCount(Count());
    if (Count() == 0) {
      frontEnd_.ShowMessage("图像个数为0,请检查!" + root_);
      return;
    }

    PlanOutputs();
    frontEnd_.SetProgressMax(Count());
    frontEnd_.SetProgressPosition(0);
    os::PumpMessages();
    const std::unique_ptr<ImageExecutor> executor =
        MakeRunExecutor({.jobs = options_.jobs,
                         .imageCount = WorkAtOnce(found.files, options_.jobs),
                         .converter = options_.converter,
                         .worker = options_.worker,
                         .pdfa = frontEnd_.ReadSettings().PdfA != PdfAConformance::None});
    const EngineOutcome outcome = ConvertImages(*executor, 1, Count(), *this);
    // A journal that could not be written fails the run; its logs have the
    // image whose record was lost as a failed one.
    if (!journalFailure_.empty()) throw Error(journalFailure_);
    if (outcome.interrupted) result_.interrupted = true;
  }

  // The folders of the images, in the order of their first image, each with
  // its images; files_ then names the folders (without their closing "/").
  void GroupIntoVolumes() {
    RunVolumes volumes = pixdoc::GroupIntoVolumes(files_);
    files_ = std::move(volumes.folders);
    volumes_ = std::move(volumes.sources);
  }

  // The journal of this run: a new one, or, to resume, the one left by the
  // interrupted run, which must be the same run.
  void OpenJournal(const StringList& files) {
    journal_.emplace(
        outputFolder_ + kJournalName, options_.journal,
        JournalHeader{.inputPath = inputPath_,
                      .outputFolder = outputFolder_,
                      .single = single_,
                      .masks = single_ ? std::string() : TrimBlanks(frontEnd_.MaskListText()),
                      .imageCount = static_cast<int>(files.size()),
                      .listDigest = ImageListDigest(files)},
        [this] { return frontEnd_.ReadSettings(); });
  }

  // A two-layer run, or one that turns its pages, starts only when
  // recognition works: otherwise nothing happens at all, not even the
  // emptying of the logs.
  bool OcrEnvironmentReady() {
    if (OcrEnvironmentReadyFor(frontEnd_, options_)) return true;
    result_.ocrEnvironmentFailed = true;
    return false;
  }

  // The output folder is made when missing and held for this run (see
  // run_lock.h); refused, the run ends here with the reason.
  void TakeOutputFolder() {
    outputLock_.emplace(outputFolder_, options_.runId.empty() ? CurrentRunId() : options_.runId,
                        RunLockJoin::Never);
  }

  // Images that share a PDF are warned of before the first is converted
  // (the later one still wins), and a PDF path that is an image of the run
  // is remembered, so that image is never replaced.
  void PlanOutputs() {
    if (!volumes_.empty()) return PlanVolumeOutputs();
    RunOutputPlan plan = PlanRunOutputs(files_, root_, outputFolder_);
    results_.WriteWarnings(plan.warnings);
    pdfsOverSources_ = std::move(plan.pdfsOverSources);
    replacedLater_ = std::move(plan.replacedLater);
  }

  // The same for the PDFs of folders (PlanVolumeOutputs).
  void PlanVolumeOutputs() {
    RunOutputPlan plan =
        pixdoc::PlanVolumeOutputs({.folders = files_, .sources = volumes_}, root_, outputFolder_);
    results_.WriteWarnings(plan.warnings);
    pdfsOverSources_ = std::move(plan.pdfsOverSources);
    replacedLater_ = std::move(plan.replacedLater);
  }

  void Close() {
    if (!result_.interrupted) RemovePagesFolder(outputFolder_);
    if (journal_) {
      result_.journalPath = journal_->Close(result_.interrupted);
      result_.resumedCount = journal_->Earlier().TakenCount();
      result_.redone = journal_->Earlier().Redone();
    }
    result_.counts = results_.Counts();
    result_.summarySuffix = results_.SummarySuffix();
    const std::string summary =
        SummaryText(result_.interrupted, result_.counts.done, result_.summarySuffix);
    result_.logs = results_.Close(summary, options_.logFolder);

    frontEnd_.ShowMessage(summary);
    // A log that could not be saved (a full disk) is named after the summary,
    // which the user sees in any case.
    for (const std::string& failure : result_.logs.failures) frontEnd_.ShowMessage(failure);
    frontEnd_.SetStatusText(frontEnd_.IdleStatusText());
    frontEnd_.SetProgressPosition(0);
    frontEnd_.SelectTab(result_.summarySuffix.empty() ? kQualifiedTab : kUnqualifiedTab);
  }

  RunFrontEnd& frontEnd_;
  const bool single_;
  std::string inputPath_;
  std::string outputFolder_;
  const RunOptions& options_;
  const RunHelpers helpers_;
  FrontEndLogs logs_;
  RunResults results_;
  std::string root_;
  StringList files_;
  // With PdfPerFolder: the images of each folder of files_.
  std::vector<StringList> volumes_;
  RunResult result_;
  std::optional<RunLock> outputLock_;
  std::optional<RunJournalSession> journal_;
  std::set<std::string> pdfsOverSources_;
  std::set<int> replacedLater_;  // images whose PDF a later image replaces
  std::string journalFailure_;  // why the journal could not be written; empty while it could
  int notKept_ = 0;             // the image whose record it could not take
};

}  // namespace

bool OcrEnvironmentReadyFor(RunFrontEnd& frontEnd, const RunOptions& options) {
  const RunHelpers helpers{.encoderPath = options.encoderPath,
                           .ocrHelperPath = options.ocrHelperPath};
  // At -j 1 this thread reads the pages: its helper loads the model while
  // the run checks.
  if (options.jobs <= 1 && !options.converter) helpers.PrestartOcrHelper(frontEnd.ReadSettings());
  if (helpers.OcrEnvironmentReady(frontEnd.ReadSettings())) return true;
  frontEnd.ShowMessage(RunHelpers::OcrEnvironmentFailure(frontEnd.ReadSettings()));
  return false;
}

RunResult RunConversion(RunFrontEnd& frontEnd, bool single, const std::string& inputPath,
                        const std::string& outputFolder, const RunOptions& options) {
  return Run(frontEnd, single, inputPath, outputFolder, options).Execute();
}

}  // namespace pixdoc
