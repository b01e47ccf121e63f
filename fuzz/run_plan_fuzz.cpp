// The plan of a run spread over shards: the input is the run folder's
// "plan" as every shard and the merge read it. Reading it must not fail in
// any other way than "cannot be read"; a plan that reads must be written
// back and read again as the same plan.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "src/run/cluster/run_plan.h"
#include "src/util/error.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "pixdoc fuzz: %s\n", what);
  std::abort();
}

bool SameImages(const pixdoc::RunPlan& a, const pixdoc::RunPlan& b) {
  if (a.images.size() != b.images.size()) return false;
  for (size_t i = 0; i < a.images.size(); ++i) {
    const pixdoc::PlannedImage& x = a.images[i];
    const pixdoc::PlannedImage& y = b.images[i];
    if (x.sourcePath != y.sourcePath || x.outputPath != y.outputPath || !(x.source == y.source) ||
        x.cost != y.cost || x.outputIsSource != y.outputIsSource) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pixdoc::fuzz::FuzzScratch& scratch = pixdoc::fuzz::Scratch();
  (void)scratch.Write(pixdoc::kPlanFileName, data, size);
  const std::string folder = scratch.Path("");
  pixdoc::RunPlan plan;
  try {
    plan = pixdoc::ReadRunPlan(folder);
  } catch (const pixdoc::Error&) {
    return 0;
  }
  if (plan.shards.empty()) Fail("a plan without shards");
  long long next = 1;
  for (const pixdoc::ShardRange& shard : plan.shards) {
    if (shard.first != next || shard.Size() < 0) Fail("shards that do not cover the list once");
    next = static_cast<long long>(shard.last) + 1;
  }
  if (next != static_cast<long long>(plan.images.size()) + 1) Fail("shards beside the list");
  pixdoc::WriteRunPlan(folder, plan);
  const pixdoc::RunPlan back = pixdoc::ReadRunPlan(folder);
  if (back.runId != plan.runId || back.logFolder != plan.logFolder ||
      !pixdoc::JournalDifferences(back.header, plan.header).empty() ||
      back.unreadableFolders != plan.unreadableFolders || back.warnings != plan.warnings ||
      !SameImages(back, plan) || back.shards.size() != plan.shards.size()) {
    Fail("the plan written back reads as another plan");
  }
  return 0;
}
