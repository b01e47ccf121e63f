/*
 * Writes a run plan as tagged lines and reads it back strictly, and derives from it the identity,
 * record-file names and replaced-unit sets that the shards and the merge share. PlanText is the
 * single textual form, so the file written and the SHA-256 identity always agree. PlanParser reads
 * the fixed header lines in order, then any mix of unreadable, warning, image and shard lines up
 * to an end line whose image count must match. After that it checks that the shards tile the list
 * and that every PDF path is the one the run would derive. Any deviation raises kPlanUnreadable
 * with the plan's path.
 */
#include "src/run/cluster/run_plan.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <limits>
#include <optional>
#include <utility>
#include <map>

#include "src/run/record_fields.h"
#include "src/run/run_images.h"
#include "src/run/run_output_path.h"
#include "src/run/run_volumes.h"
#include "src/run/settings_record.h"
#include "src/store/sha256.h"
#include "src/util/error.h"
#include "src/util/regular_file.h"
#include "src/util/whole_file_write.h"

namespace pixdoc {
namespace {

constexpr const char* kMagic = "pixdoc-plan";
constexpr const char* kVersion = "2";
constexpr const char* kEnd = "end";  // the last line: a plan cut short lacks it

std::string Number(long long value) { return std::to_string(value); }

std::string PlanText(const RunPlan& plan) {
  const JournalHeader& h = plan.header;
  std::string text = JoinFields({kMagic, kVersion}) + JoinFields({"program", h.program}) +
                     JoinFields({"run", plan.runId}) +
                     JoinFields({"input", h.inputPath}) + JoinFields({"output", h.outputFolder}) +
                     JoinFields({"single", h.single ? "1" : "0"}) +
                     JoinFields({"masks", h.masks}) + JoinFields({"settings", h.settings}) +
                     JoinFields({"logdir", plan.logFolder});
  for (const auto& [folder, reason] : plan.unreadableFolders) {
    text += JoinFields({"unreadable", folder, reason});
  }
  for (const std::string& warning : plan.warnings) text += JoinFields({"warning", warning});
  for (const PlannedImage& image : plan.images) {
    text += JoinFields({"image", Number(static_cast<long long>(image.source.size)),
                        Number(image.source.mtimeNs), Number(static_cast<long long>(image.cost)),
                        image.outputIsSource ? "1" : "0", image.sourcePath, image.outputPath});
  }
  for (const ShardRange& shard : plan.shards) {
    text += JoinFields({"shard", Number(shard.first), Number(shard.last)});
  }
  // The end line carries the image count and the list digest, letting the parser tell a whole plan
  // from one that lost image lines.
  return text + JoinFields({kEnd, Number(static_cast<long long>(plan.images.size())),
                            h.listDigest});
}

// Holds the current line's fields in fields_; Expect returns a reference to them, so each header
// value is taken before the next line is read.
class PlanParser {
 public:
  explicit PlanParser(std::string path) : path_(std::move(path)) {}

  RunPlan Parse(std::istream& in) {
    // The first line must be the magic tag with exactly one value, the version, which must equal
    // kVersion.
    Expect(in, kMagic, 1);
    if (fields_[1] != kVersion) Fail("版本不同");
    plan_.header.program = Expect(in, "program", 1)[1];
    plan_.runId = Expect(in, "run", 1)[1];
    plan_.header.inputPath = Expect(in, "input", 1)[1];
    plan_.header.outputFolder = Expect(in, "output", 1)[1];
    plan_.header.single = Expect(in, "single", 1)[1] == "1";
    plan_.header.masks = Expect(in, "masks", 1)[1];
    plan_.header.settings = Expect(in, "settings", 1)[1];
    plan_.logFolder = Expect(in, "logdir", 1)[1];
    bool ended = false;
    // Lines after the end line are never read; any unknown tag or wrong field count raises.
    while (!ended && Next(in)) {
      const std::string& tag = fields_[0];
      if (tag == "unreadable" && fields_.size() == 3) {
        plan_.unreadableFolders.emplace_back(fields_[1], fields_[2]);
      } else if (tag == "warning" && fields_.size() == 2) {
        plan_.warnings.push_back(fields_[1]);
      } else if (tag == "image" && fields_.size() == 7) {
        plan_.images.push_back({.sourcePath = fields_[5],
                                .outputPath = fields_[6],
                                .source = {static_cast<std::uint64_t>(Count(fields_[1])),
                                           Count(fields_[2])},
                                .cost = static_cast<std::uint64_t>(Count(fields_[3])),
                                .outputIsSource = fields_[4] == "1"});
      } else if (tag == "shard" && fields_.size() == 3) {
        plan_.shards.push_back({Index(fields_[1]), Index(fields_[2])});
      } else if (tag == kEnd && fields_.size() == 3) {
        // Compares the count on the end line with the images actually read: a plan that lost image
        // lines but kept its end line still fails.
        if (Count(fields_[1]) != static_cast<long long>(plan_.images.size())) Fail("不完整");
        plan_.header.listDigest = fields_[2];
        ended = true;
      } else {
        Fail("不完整");
      }
    }
    if (!ended) Fail("不完整");
    CheckShards();
    CheckOutputPaths();
    plan_.header.imageCount = static_cast<int>(plan_.images.size());
    return std::move(plan_);
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw Error(kPlanUnreadable + path_ + " " + why);
  }
  // Returns false both at end of input and for a final line that getline ended at eof rather than
  // at a line end, so a plan missing its trailing newline never reaches the end tag and fails as
  // incomplete.
  bool Next(std::istream& in) {
    std::string line;
    // A last line without its line end was cut short.
    if (!std::getline(in, line) || in.eof()) return false;
    fields_ = SplitFields(line);
    return true;
  }
  const std::vector<std::string>& Expect(std::istream& in, const char* tag, size_t values) {
    if (!Next(in) || fields_[0] != tag || fields_.size() != values + 1) Fail("不是转换计划文件");
    return fields_;
  }
  // Rejects any field FieldNumber cannot read, and negative values, before they are cast to
  // unsigned sizes and costs.
  long long Count(const std::string& field) const {
    const std::optional<long long> value = FieldNumber(field);
    if (!value || *value < 0) Fail("不完整");
    return *value;
  }
  // An image index of a shard range: no count cut down to fit an int.
  int Index(const std::string& field) const {
    const long long value = Count(field);
    if (value > std::numeric_limits<int>::max()) Fail("不完整");
    return static_cast<int>(value);
  }
  // The shards cover the list once, in order: 1..n without gap or overlap.
  void CheckShards() const {
    long long next = 1;
    for (const ShardRange& shard : plan_.shards) {
      // Each shard must start just after the previous one; last = first - 1 is an empty shard. For
      // five images, {1,2}, {3,2}, {3,5} passes, while {1,2}, {4,5} leaves a gap and fails.
      if (shard.first != next || shard.last < shard.first - 1) Fail("分片不完整");
      next = static_cast<long long>(shard.last) + 1;
    }
    // At least one shard is required, and together they must end at the last image; with no images
    // a single shard {1,0} passes.
    if (plan_.shards.empty() || next != static_cast<long long>(plan_.images.size()) + 1) {
      Fail("分片不完整");
    }
  }

  // Each PDF path is the one the run derives from its image (with one PDF
  // per folder, from its folder), inside the output folder: a plan that says otherwise would have a shard write
  // where the run never writes.
  void CheckOutputPaths() const {
    // Uses the same root and the same choice between folder and per-image PDFs as the planner, so
    // an edited output path is caught.
    const std::string root = RunRootFolder(plan_.header.single, plan_.header.inputPath);
    const std::optional<ConversionSettings> settings = ParseSettingsText(plan_.header.settings);
    const bool volumes = !plan_.header.single && settings && settings->PdfPerFolder;
    for (size_t i = 0; i < plan_.images.size(); ++i) {
      const PlannedImage& image = plan_.images[i];
      const std::string& folder = plan_.header.outputFolder;
      const std::string pdf =
          volumes ? VolumePdfPath(VolumeFolderOf(image.sourcePath), root, folder)
                  : OutputPdfPath(image.sourcePath, root, folder);
      if (image.outputPath != pdf ||
          !PathStaysInside(image.outputPath, plan_.header.outputFolder)) {
        Fail("第" + std::to_string(i + 1) + "个图像的PDF路径不是由图像得出的:" +
             image.outputPath);
      }
    }
  }

  std::string path_;
  RunPlan plan_;
  std::vector<std::string> fields_;
};

}  // namespace

std::set<int> ReplacedLater(const std::vector<PlannedImage>& units) {
  std::map<std::string, int> lastUnitOf;
  std::set<int> replaced;
  for (size_t i = 0; i < units.size(); ++i) {
    const auto [entry, first] = lastUnitOf.try_emplace(units[i].outputPath, static_cast<int>(i) + 1);
    // try_emplace fails for a PDF path already seen; the unit last recorded for it is then marked
    // replaced and the current one takes its place. For PDF paths A, B, A, A this gives {1, 3}.
    if (!first) replaced.insert(std::exchange(entry->second, static_cast<int>(i) + 1));
  }
  return replaced;
}

std::set<int> ImagesReplacedLater(const RunPlan& plan) { return ReplacedLater(plan.images); }

std::string ShardRecordPath(const std::string& runFolder, int shard) {
  // Shard 0 in "/runs/x/" gives "/runs/x/shard-0.records".
  return runFolder + "shard-" + std::to_string(shard) + ".records";
}

std::string PlanIdentity(const RunPlan& plan) {
  // Hashes exactly the text WriteRunPlan writes, so any change to any field, even its order,
  // changes the identity.
  const std::string text = PlanText(plan);
  Sha256 hash;
  hash.Update(text.data(), text.size());
  return HexDigest(hash.Finish());
}

void WriteRunPlan(const std::string& runFolder, const RunPlan& plan) {
  const std::string path = runFolder + kPlanFileName;
  WriteWholeFile(path, PlanText(plan), 0644, kPlanWriteFailed + path + " ");
}

RunPlan ReadRunPlan(const std::string& runFolder) {
  const std::string path = runFolder + kPlanFileName;
  RegularFileText file = ReadRegularFile(path, "转换计划文件");
  // A missing plan is reported with the system's text for ENOENT, like other failures to open a
  // file.
  if (file.missing) throw Error(kPlanUnreadable + path + " " + std::strerror(ENOENT));
  if (!file.failure.empty()) throw Error(kPlanUnreadable + path + " " + file.failure);
  std::istringstream in(std::move(file.text));
  return PlanParser(path).Parse(in);
}

}  // namespace pixdoc
