#include "src/run/cluster/shard_run.h"

#include <memory>
#include <optional>
#include <set>

#include "platform/os/message_pump.h"
#include "src/run/cluster/shard_attempt_lock.h"
#include "src/run/cluster/plan_units.h"
#include "src/run/cluster/shard_records.h"
#include "src/run/earlier_results.h"
#include "src/run/pdfa_route_check.h"
#include "src/run/program_build.h"
#include "src/run/run_engine.h"
#include "src/run/run_executor.h"
#include "src/run/run_lock.h"
#include "src/run/run_results.h"
#include "src/run/settings_record.h"
#include "src/util/error.h"

namespace pixdoc {
namespace {

// One shard of a planned run: the plan's units of its range (images, or the
// folders of one PDF each) around the run engine, each ended unit appended
// to the shard's record file.
class Shard : public RunEngineUser {
 public:
  Shard(const RunPlan& plan, const std::string& runFolder, int shard, const ShardOptions& options)
      : plan_(plan),
        options_(options),
        units_(UnitsOf(plan, runFolder)),
        range_(units_.shards[static_cast<size_t>(shard)]),
        helpers_{.encoderPath = options.encoderPath, .ocrHelperPath = options.ocrHelperPath} {
    result_.recordPath = ShardRecordPath(runFolder, shard);
    result_.counts.images = counts_.images = range_.Size();
    const std::optional<ConversionSettings> settings = ParseSettingsText(plan.header.settings);
    if (!settings) throw Error(kPlanUnreadable + runFolder + kPlanFileName);
    if (const auto reason =
            OtherBuildReason("转换计划", plan.header.program, plan.header.settings)) {
      throw Error(kPlanOtherBuild + runFolder + kPlanFileName + " " + *reason);
    }
    settings_ = *settings;
  }

  ShardResult Execute() {
    RequirePdfARoute(settings_);
    if (!helpers_.OcrEnvironmentReady(settings_)) {
      result_.ocrEnvironmentFailed = true;
      result_.ocrEnvironmentFailure = RunHelpers::OcrEnvironmentFailure(settings_);
      return result_;
    }
    // Only a folder held for this very plan: a plan rewritten to name another
    // folder would otherwise write there.
    RequirePlannedRunLock(plan_.header.outputFolder, plan_.runId, PlanIdentity(plan_));
    const RunLock lock(plan_.header.outputFolder, plan_.runId, RunLockJoin::ShardOfPlan);
    // Another attempt of this shard that still runs keeps it: two would
    // write the same PDFs and the same record file.
    const ShardAttemptLock attempt(result_.recordPath);
    records_ = OpenShardRecords(result_.recordPath, plan_.header);
    if (range_.Size() > 0) {
      const std::unique_ptr<ImageExecutor> executor =
          MakeRunExecutor({.jobs = options_.jobs,
                           .imageCount = WorkAtOnce(RangeSources(), options_.jobs),
                           .converter = options_.converter,
                           .worker = options_.worker,
                           .pdfa = settings_.PdfA != PdfAConformance::None});
      (void)ConvertImages(*executor, range_.first, range_.last, *this);
    }
    result_.counts = counts_;
    result_.resumedCount = records_.earlier.TakenCount();
    result_.redone = records_.earlier.Redone();
    result_.interrupted = counts_.done < counts_.images && os::IsTerminating();
    return result_;
  }

  // RunEngineUser
  std::optional<ImageRecord> EarlierResult(int index) override {
    const PlannedImage& image = Image(index);
    return records_.earlier.TakeOver(index, image.sourcePath, image.outputPath,
                                     units_.replacedLater.count(index) != 0,
                                     VolumeSources(index));
  }

  std::string OutputPath(int index) override { return Image(index).outputPath; }

  ImageJob NewJob(int index, const std::string& outputPath, bool) override {
    ImageJob job = helpers_.Job(index, Image(index).sourcePath, outputPath, settings_);
    job.volumeSources = VolumeSources(index);
    return job;
  }

  bool OutputIsSource(int index, const std::string&) override {
    return Image(index).outputIsSource;
  }

  std::string PagesFolder(int index) override {
    return PagesFolderOf(plan_.header.outputFolder, index);
  }

  void Finished(const ImageRecord& record, bool earlier, int, bool) override {
    counts_.Count(record);
    if (earlier) return;
    records_.file->Append(record);
    if (options_.onRecord) options_.onRecord(record);
  }

 private:
  // The images of the range (a volume's, with one PDF per folder).
  std::vector<std::string> RangeSources() const {
    std::vector<std::string> sources;
    for (int index = range_.first; index <= range_.last; ++index) {
      if (!units_.volumes) {
        sources.push_back(Image(index).sourcePath);
        continue;
      }
      const std::vector<std::string>& volume = units_.sources[static_cast<size_t>(index - 1)];
      sources.insert(sources.end(), volume.begin(), volume.end());
    }
    return sources;
  }

  // The images of unit `index` when it is a folder made into one PDF; else none.
  std::vector<std::string> VolumeSources(int index) const {
    if (!units_.volumes) return {};
    return units_.sources[static_cast<size_t>(index - 1)];
  }

  const PlannedImage& Image(int index) const {
    return units_.units[static_cast<size_t>(index - 1)];
  }

  const RunPlan& plan_;
  const ShardOptions& options_;
  const PlanUnits units_;
  const ShardRange range_;
  const RunHelpers helpers_;
  ConversionSettings settings_;
  ShardResult result_;
  ShardRecords records_;
  ImageCounts counts_;
};

}  // namespace

ShardResult RunShard(const RunPlan& plan, const std::string& runFolder, int shard,
                     const ShardOptions& options) {
  if (shard < 0 || static_cast<size_t>(shard) >= plan.shards.size()) {
    throw Error(kNoSuchShard + std::to_string(shard) + " (0-" +
                std::to_string(plan.shards.size() - 1) + ")");
  }
  return Shard(plan, runFolder, shard, options).Execute();
}

}  // namespace pixdoc
