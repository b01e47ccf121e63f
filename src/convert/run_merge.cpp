/*
 * Merges the record files written by the shards of one planned run into two escaped log texts, one
 * for qualified images and one for all others, then saves both and removes the run's lock.
 * CollectRecords reads each shard journal whose header matches the plan. Merge::Execute writes the
 * header lines, unreadable folders, the image count and the warnings, then each image's record in
 * plan order. An image with no record becomes a failed record with kNoRecord. The failure,
 * unqualified and qualified counts feed the summary line, and save failures are collected in the
 * result rather than thrown.
 */
#include "convert/run_merge.h"

#include <map>
#include <optional>

#include "convert/image_job.h"
#include "convert/run_driver.h"
#include "convert/run_lock.h"
#include "convert/run_log_files.h"
#include "convert/run_summary.h"
#include "util/error.h"
#include "util/log_text.h"

namespace pixdoc {
namespace {

// Every shard's records, the last of each image winning; records that do
// not speak of the plan's image at their index are not the plan's.
std::map<int, ImageRecord> CollectRecords(const RunPlan& plan, const std::string& runFolder) {
  std::map<int, ImageRecord> records;
  for (size_t shard = 0; shard < plan.shards.size(); ++shard) {
    std::optional<JournalContents> contents =
        ReadJournal(ShardRecordPath(runFolder, static_cast<int>(shard)));
    // A journal that cannot be read, or whose header differs from the plan, is skipped whole, so
    // its images later show as missing.
    if (!contents || !JournalDifferences(contents->header, plan.header).empty()) continue;
    for (auto& [index, record] : contents->records) {
      // Indexes are 1-based into plan.images, so out-of-range ones are dropped before they are
      // used.
      if (index < 1 || index > static_cast<int>(plan.images.size())) continue;
      if (record.sourcePath != plan.images[static_cast<size_t>(index - 1)].sourcePath) continue;
      // A later shard's record for the same index replaces an earlier shard's: if shards 0 and 2
      // both hold image 5, shard 2's record is kept.
      records.insert_or_assign(index, std::move(record));
    }
  }
  return records;
}

class Merge {
 public:
  Merge(const RunPlan& plan, const std::string& runFolder) : plan_(plan), runFolder_(runFolder) {}

  MergeResult Execute(const std::string& logFolder) {
    const JournalHeader& header = plan_.header;
    Qualified((header.single ? "处理文件:" : "处理目录:") + header.inputPath);
    Qualified("输出目录:" + header.outputFolder);
    for (const auto& [folder, reason] : plan_.unreadableFolders) {
      // Each unreadable folder counts as one error and goes only to the unqualified log, followed
      // by a separator line.
      ++result_.errorCount;
      Unqualified(LogTimestamp() + " " + kUnreadableFolder + folder + " " + reason);
      Unqualified(kLogSeparatorLine);
    }
    result_.imageCount = static_cast<int>(plan_.images.size());
    Qualified("共" + std::to_string(result_.imageCount) + "个图像");
    // With no images, the warnings and records are skipped, but both logs still get the summary
    // line.
    if (result_.imageCount > 0) {
      for (const std::string& warning : plan_.warnings) Qualified(warning);
      AppendRecords();
    }
    result_.summary =
        kRunFinished + SummarySuffix(result_.errorCount, result_.unqualifiedCount);
    Qualified(LogTimestamp() + " " + result_.summary);
    Save(logFolder);
    // The lock is removed after saving, whether or not either log was saved, and the outcome is
    // kept in lockRemoved.
    result_.lockRemoved = RemovePlannedRunLock(header.outputFolder, plan_.runId);
    return std::move(result_);
  }

 private:
  void Qualified(const std::string& text) { result_.qualifiedLines.push_back(EscapeLogText(text)); }
  void Unqualified(const std::string& text) {
    result_.unqualifiedLines.push_back(EscapeLogText(text));
  }

  void AppendRecords() {
    const std::map<int, ImageRecord> records = CollectRecords(plan_, runFolder_);
    // The walk covers every planned index in order, so log order follows the plan and not which
    // shard wrote a record.
    for (int index = 1; index <= result_.imageCount; ++index) {
      const auto it = records.find(index);
      const PlannedImage& image = plan_.images[static_cast<size_t>(index - 1)];
      const ImageRecord record =
          it != records.end()
              ? it->second
              : FailedImageRecord({.index = index,
                                   .sourcePath = image.sourcePath,
                                   .outputPath = image.outputPath},
                                  kNoRecord);
      // The indexes listed in missing are those for which no shard left a usable record.
      if (it == records.end()) result_.missing.push_back(index);
      if (record.outcome == ImageOutcome::Failed) ++result_.errorCount;
      if (record.outcome == ImageOutcome::Unqualified) ++result_.unqualifiedCount;
      if (record.outcome == ImageOutcome::Qualified) ++result_.qualifiedCount;
      // The record's lines are log lines already.
      auto& log = GoesToQualifiedLog(record) ? result_.qualifiedLines : result_.unqualifiedLines;
      log.insert(log.end(), record.lines.begin(), record.lines.end());
    }
  }

  void Save(const std::string& logFolder) {
    // The folder given to the call comes first, then the plan's log folder, then the default
    // folder.
    std::string folder = !logFolder.empty()         ? logFolder
                         : !plan_.logFolder.empty() ? plan_.logFolder
                                                    : DefaultRunLogFolder();
    // A trailing "/" is added so that the log file names join the folder correctly.
    if (folder.back() != '/') folder += '/';
    // A failed save becomes an escaped message plus an empty path, so one log failing does not
    // stop the other from being written.
    auto save = [this](const std::string& path, const std::vector<std::string>& lines) {
      try {
        SaveRunLog(path, lines);
        return path;
      } catch (const Error& error) {
        result_.logSaveFailures.push_back(EscapeLogText(error.Message()));
        return std::string();
      }
    };
    result_.qualifiedLogPath = save(folder + kQualifiedLogFileName, result_.qualifiedLines);
    result_.unqualifiedLogPath = save(folder + kUnqualifiedLogFileName, result_.unqualifiedLines);
  }

  // These are references to the caller's objects, which stay valid because MergeRun uses the Merge
  // only within one call.
  const RunPlan& plan_;
  const std::string& runFolder_;
  MergeResult result_;
};

}  // namespace

MergeResult MergeRun(const RunPlan& plan, const std::string& runFolder,
                     const std::string& logFolder) {
  return Merge(plan, runFolder).Execute(logFolder);
}

}  // namespace pixdoc
