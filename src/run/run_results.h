// What a run came to, counted and logged in one place for every kind of run:
// a run on one machine, a shard of a planned run (counts only) and the merge
// of a planned run. The two logs begin with the same header, take each
// image's record in list order and end with the same summary line; both are
// then saved as files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "src/run/image_record.h"

namespace pixdoc {

// The two run logs: the window's "合格日志" and "不合格日志" memos.
enum class RunLog { Qualified, Unqualified };

// File names of the saved logs, in the log folder.
inline constexpr const char* kQualifiedLogFileName = "处理日志_合格.txt";
inline constexpr const char* kUnqualifiedLogFileName = "处理日志_不合格.txt";

// Where the two logs are kept while a run writes them: the front end's
// memos, or memory for the merge.
class RunLogs {
 public:
  virtual ~RunLogs() = default;
  // `line` is one log line in the form of EscapeLogText (util/log_text.h).
  virtual void Append(RunLog log, const std::string& line) = 0;
  // The log's lines in order, as they are saved.
  [[nodiscard]] virtual std::vector<std::string> Lines(RunLog log) const = 0;
};

// The two logs in memory.
class LogLinesInMemory : public RunLogs {
 public:
  void Append(RunLog log, const std::string& line) override;
  [[nodiscard]] std::vector<std::string> Lines(RunLog log) const override;

 private:
  std::vector<std::string> qualified_;
  std::vector<std::string> unqualified_;
};

// How the images of a run, a shard or a merge came out.
struct ImageCounts {
  int images = 0;             // images found (of the shard; of the plan)
  int done = 0;               // of them, whose conversion ended
  int qualified = 0;
  int unqualified = 0;
  int failed = 0;
  int unreadableFolders = 0;  // parts of the tree the search could not read

  // A finished image, by its outcome.
  void Count(const ImageRecord& record);
  // The errors the summary counts: failed images and unreadable folders.
  [[nodiscard]] int Errors() const { return failed + unreadableFolders; }
};

// Where the logs were saved, and what could not be saved.
struct SavedLogs {
  std::string qualifiedPath;    // empty when it could not be saved
  std::string unqualifiedPath;
  // "日志保存失败!" + path + "," + reason for each log that could not be saved.
  std::vector<std::string> failures;
};

// Folders of the tree the search could not read, with the system's reason.
using UnreadableFolders = std::vector<std::pair<std::string, std::string>>;

// Writes a run's two logs and counts its results.
class RunResults {
 public:
  explicit RunResults(RunLogs& logs) : logs_(logs) {}

  // "处理文件:" or "处理目录:" + the input, "输出目录:" + the output folder,
  // then each folder the search could not read: an error of the run, logged
  // in the unqualified log and counted, so a locked folder cannot pass for an
  // empty one.
  void WriteHeader(bool single, const std::string& inputPath, const std::string& outputFolder,
                   const UnreadableFolders& unreadable);
  // "共" + count + "个图像" (the count of images), then the warnings that go
  // before the first image.
  void WriteImageCount(int count);
  void WriteWarnings(const std::vector<std::string>& warnings);
  // An image's record, in list order: its lines go to its log, it is counted.
  void Add(const ImageRecord& record);
  // A line of the system's own (escaped here: names from the disk may hold
  // line breaks or bytes that are not UTF-8).
  void AppendLine(RunLog log, const std::string& text);
  // The summary line with its time stamp, then both logs saved into
  // `folder` (empty: DefaultRunLogFolder); a log that cannot be saved does
  // not keep the other from being saved.
  [[nodiscard]] SavedLogs Close(const std::string& summary, std::string folder);

  [[nodiscard]] const ImageCounts& Counts() const { return counts_; }
  // "" or "其中有2个错误,其中有1个不合格" ...
  [[nodiscard]] std::string SummarySuffix() const;

 private:
  RunLogs& logs_;
  ImageCounts counts_;
};

// "处理完毕!" + suffix for a run that went to its end; for one that was
// interrupted "处理中断!已处理" + images done + "个图像", then "," + suffix.
[[nodiscard]] std::string SummaryText(bool interrupted, int doneCount, const std::string& suffix);

}  // namespace pixdoc
