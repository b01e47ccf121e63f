/*
 * Collects a run's two logs in a RunLogs store, counts the image outcomes in ImageCounts and saves
 * both logs on Close. Lines the run writes itself are escaped through AppendLine, while the lines
 * of an image record go in unchanged. Close adds the timestamped summary as the last line of the
 * qualified log and then saves the qualified log and the unqualified log one after the other.
 */
#include "src/run/run_results.h"

#include "platform/os/folder_slash.h"
#include "src/run/image_job.h"
#include "src/run/run_log_files.h"
#include "src/run/run_summary.h"
#include "src/util/error.h"
#include "src/util/log_text.h"

namespace pixdoc {

void LogLinesInMemory::Append(RunLog log, const std::string& line) {
  (log == RunLog::Qualified ? qualified_ : unqualified_).push_back(line);
}

std::vector<std::string> LogLinesInMemory::Lines(RunLog log) const {
  // Returns the vector by value, so the caller gets its own copy of the lines.
  return log == RunLog::Qualified ? qualified_ : unqualified_;
}

void ImageCounts::Count(const ImageRecord& record) {
  // done grows for every record, whatever its outcome, alongside exactly one outcome counter.
  ++done;
  switch (record.outcome) {
    case ImageOutcome::Qualified:
      ++qualified;
      break;
    case ImageOutcome::Unqualified:
      ++unqualified;
      break;
    case ImageOutcome::Failed:
      ++failed;
      break;
  }
}

void RunResults::WriteHeader(bool single, const std::string& inputPath,
                             const std::string& outputFolder, const UnreadableFolders& unreadable) {
  AppendLine(RunLog::Qualified, (single ? "处理文件:" : "处理目录:") + inputPath);
  AppendLine(RunLog::Qualified, "输出目录:" + outputFolder);
  for (const auto& [folder, reason] : unreadable) {
    // Each unreadable folder adds one error to the summary and takes two unqualified lines: the
    // timestamped message, then the separator.
    ++counts_.unreadableFolders;
    AppendLine(RunLog::Unqualified,
               LogTimestamp() + " " + kUnreadableFolder + folder + " " + reason);
    AppendLine(RunLog::Unqualified, kLogSeparatorLine);
  }
}

void RunResults::WriteImageCount(int count) {
  // Assigned, not added: a second call replaces the earlier count.
  counts_.images = count;
  AppendLine(RunLog::Qualified, "共" + std::to_string(count) + "个图像");
}

void RunResults::WriteWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) AppendLine(RunLog::Qualified, warning);
}

void RunResults::Add(const ImageRecord& record) {
  counts_.Count(record);
  const RunLog target = GoesToQualifiedLog(record) ? RunLog::Qualified : RunLog::Unqualified;
  // The record's lines are log lines already (EscapeLogText).
  for (const std::string& line : record.lines) logs_.Append(target, line);
}

void RunResults::AppendLine(RunLog log, const std::string& text) {
  logs_.Append(log, EscapeLogText(text));
}

std::string RunResults::SummarySuffix() const {
  return pixdoc::SummarySuffix(counts_.Errors(), counts_.unqualified);
}

SavedLogs RunResults::Close(const std::string& summary, std::string folder) {
  AppendLine(RunLog::Qualified, LogTimestamp() + " " + summary);
  // When the default folder is refused, DefaultRunLogFolder raises here, outside the save lambda,
  // so Close leaves before either log is saved.
  folder = os::WithTrailingSlash(folder.empty() ? DefaultRunLogFolder() : folder);
  SavedLogs saved;
  // Only Error is caught: its escaped message is added to failures and an empty path is returned
  // in place of the path.
  auto save = [&](const std::string& path, RunLog log) {
    try {
      SaveRunLog(path, logs_.Lines(log));
      return path;
    } catch (const Error& error) {
      saved.failures.push_back(EscapeLogText(error.Message()));
      return std::string();
    }
  };
  // The qualified log is saved first; its failure is recorded and the unqualified log is still
  // saved.
  saved.qualifiedPath = save(folder + kQualifiedLogFileName, RunLog::Qualified);
  saved.unqualifiedPath = save(folder + kUnqualifiedLogFileName, RunLog::Unqualified);
  return saved;
}

std::string SummaryText(bool interrupted, int doneCount, const std::string& suffix) {
  // A finished run adds no comma: with suffix "其中有1个错误" the text is "处理完毕!其中有1个错误". An interrupted
  // run with 5 images done gives "处理中断!已处理5个图像,其中有1个错误".
  if (!interrupted) return kRunFinished + suffix;
  std::string text = std::string(kRunInterrupted) + "已处理" + std::to_string(doneCount) + "个图像";
  if (!suffix.empty()) text += "," + suffix;
  return text;
}

}  // namespace pixdoc
