#include "convert/run_driver.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/run_log_files.h"
#include "convert/run_lock.h"
#include "convert/run_output_path.h"
#include "convert/run_output_plan.h"
#include "ocr/ocr_environment_check.h"
#include "os/message_pump.h"
#include "store/deploy.h"
#include "util/dir_search.h"
#include "util/date_time.h"
#include "util/disk.h"
#include "util/error.h"
#include "util/log_text.h"
#include "util/message_box.h"
#include "util/paths.h"

namespace pixdoc {

void RunFrontEnd::ShowMessage(const std::string& text) { ShowMessageBox(text); }

void RunFrontEnd::ImageStarting(int, int, const std::string&) {}

namespace {

const char kImageHeaderTail[] = ".* * * * * * * * * * ";
const char kSeparatorLine[] = "----------";
const char kFinished[] = "处理完毕!";
const char kInterrupted[] = "处理中断!";
const char kUnreadableFolder[] = "目录读取失败!";
const char kOcrEnvironmentFailed[] = "OCR环境检查失败!";

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  return FormatDate(now) + " " + FormatTime(now);
}

std::string ImageHeader(int index) {
  return Timestamp() + " " + std::to_string(index) + kImageHeaderTail;
}

std::string SummarySuffix(int errorCount, int unqualifiedCount) {
  std::string suffix;
  if (errorCount > 0) suffix = "其中有" + std::to_string(errorCount) + "个错误";
  if (unqualifiedCount > 0) {
    if (!suffix.empty()) suffix += ",";
    suffix += "其中有" + std::to_string(unqualifiedCount) + "个不合格";
  }
  return suffix;
}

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
  }

  RunResult Execute() {
    if (!OcrEnvironmentReady()) return result_;
    // Before anything is shown or saved: a run that may not use the output
    // folder leaves the logs (and log files) of the run that holds it alone.
    TakeOutputFolder();
    frontEnd_.ClearLog(RunLog::Qualified);
    frontEnd_.ClearLog(RunLog::Unqualified);
    frontEnd_.SelectTab(kQualifiedTab);
    try {
      ConvertAll();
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
  void ConvertAll() {
    StringList files;
    if (single_) {
      AppendLine(RunLog::Qualified, "处理文件:" + inputPath_);
      root_ = FolderOf(inputPath_);
    } else {
      AppendLine(RunLog::Qualified, "处理目录:" + inputPath_);
      root_ = inputPath_;
    }
    AppendLine(RunLog::Qualified, "输出目录:" + outputFolder_);

    if (single_) {
      files.push_back(inputPath_);
    } else {
      frontEnd_.SetStatusText("正在检索目录,请稍等......" + root_);
      os::PumpMessages();
      const std::string masks = TrimBlanks(frontEnd_.MaskListText());
      std::uint64_t totalSize = 0;
      SearchFiles(root_, files, totalSize, masks,
                  {.clearFirst = true,
                   .recurse = true,
                   .fullPaths = true,
                   .showProgress = true,
                   .onUnreadable = [this](const std::string& folder, const std::string& reason) {
                     LogUnreadableFolder(folder, reason);
                   }});
      DropRunLockFile(files);
      // A search cut short found only part of the tree: no count to tell.
      if (StopRequested()) return;
    }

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
    for (int i = 1; i <= count; ++i) {
      if (StopRequested()) return;
      ConvertOne(i, count, files[static_cast<size_t>(i - 1)]);
    }
  }

  void ConvertOne(int index, int count, const std::string& path) {
    frontEnd_.SetStatusText("正在处理,请稍等......" + FileNameOf(path, true));
    frontEnd_.SetProgressPosition(index);
    frontEnd_.ImageStarting(index, count, path);
    os::PumpMessages();

    ImageLog imageLog;
    try {
      imageLog.push_back(ImageHeader(index));
      const std::string outputPath = OutputPdfPath(path, root_, outputFolder_);
      RefuseOutputOverSource(outputPath);
      const ConversionSettings settings = frontEnd_.ReadSettings();
      const std::string encoderPath =
          options_.encoderPath.empty() ? Jbig2ExePath() : options_.encoderPath;
      const std::string ocrHelperPath =
          settings.TwoLayer ? OcrHelperPath() : options_.ocrHelperPath;
      const bool qualified =
          converter_(encoderPath, ocrHelperPath, path, outputPath, settings, imageLog);
      RunLog target = RunLog::Qualified;
      if (!qualified) {
        target = RunLog::Unqualified;
        ++result_.unqualifiedCount;
      }
      for (const std::string& line : imageLog) AppendLine(target, line);
      ++result_.doneCount;
    } catch (const std::exception& error) {
      if (StopRequested()) return;  // dropped: see StopRequested
      LogFailure(index, error.what(), path);
    } catch (...) {
      if (StopRequested()) return;
      LogFailure(index, "未知错误!", path);
    }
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

  // A run into its own input tree must not take its lock file for an image.
  void DropRunLockFile(StringList& files) const {
    if (!outputLock_) return;
    std::erase(files, outputLock_->Path());
  }

  // Images that share a PDF are warned of before the first is converted
  // (the later one still wins), and a PDF path that is an image of the run
  // is remembered, so that image is never replaced.
  void PlanOutputs(const StringList& files) {
    RunOutputPlan plan = PlanRunOutputs(files, root_, outputFolder_);
    for (const std::string& warning : plan.warnings) AppendLine(RunLog::Qualified, warning);
    pdfsOverSources_ = std::move(plan.pdfsOverSources);
  }

  void RefuseOutputOverSource(const std::string& outputPath) const {
    if (pdfsOverSources_.count(outputPath) != 0) throw Error(kOutputIsSource + outputPath);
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
    AppendLine(RunLog::Unqualified, Timestamp() + " " + kUnreadableFolder + folder + " " + reason);
    AppendLine(RunLog::Unqualified, kSeparatorLine);
  }

  // "处理完毕!" + suffix for a run that went to its end; for one that was
  // interrupted "处理中断!已处理" + images done + "个图像", then "," + suffix.
  std::string SummaryText() const {
    if (!result_.interrupted) return kFinished + result_.summarySuffix;
    std::string text =
        std::string(kInterrupted) + "已处理" + std::to_string(result_.doneCount) + "个图像";
    if (!result_.summarySuffix.empty()) text += "," + result_.summarySuffix;
    return text;
  }

  void LogFailure(int index, const std::string& message, const std::string& path) {
    ++result_.errorCount;
    ++result_.doneCount;
    // What the conversion logged before it failed is dropped: the error line
    // says all the user can act on.
    const std::uint64_t size = FileSize64(path, {.missingAsZero = true});
    AppendLine(RunLog::Unqualified, ImageHeader(index));
    AppendLine(RunLog::Unqualified,
                        message + " " + path + " 大小:" + std::to_string(size));
    AppendLine(RunLog::Unqualified, kSeparatorLine);
  }

  void Close() {
    result_.summarySuffix = SummarySuffix(result_.TotalErrorCount(), result_.unqualifiedCount);
    const std::string summary = SummaryText();
    AppendLine(RunLog::Qualified, Timestamp() + " " + summary);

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

  // Every log line goes through here: names from the disk may hold line
  // breaks, escape sequences or bytes that are not UTF-8, and a log line must
  // stay one line of valid UTF-8 in the memo, the log file and the terminal.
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
  std::set<std::string> pdfsOverSources_;
};

}  // namespace

RunResult RunConversion(RunFrontEnd& frontEnd, bool single, const std::string& inputPath,
                        const std::string& outputFolder, const RunOptions& options) {
  return Run(frontEnd, single, inputPath, outputFolder, options).Execute();
}

}  // namespace pixdoc
