// Start-up cost of the stored helpers: the checks of a process that finds
// everything deployed, and the first deployment of both helpers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "src/store/deploy.h"

namespace {

namespace fs = std::filesystem;

fs::path ScratchRoot(const char* tag) {
  std::random_device random;
  return fs::temp_directory_path() /
         (std::string("pixdoc-deploy-bench-") + tag + "-" + std::to_string(random()));
}

// What a new process does when both helpers are already in place: one
// DeployJbig2 at start, one DeployPdfLib for its first image.
void BM_ChecksWithNothingNew(benchmark::State& state) {
  const fs::path root = ScratchRoot("warm");
  ::setenv("QHSOFT_HOME", root.c_str(), 1);
  pixdoc::ClearDeploymentState();
  pixdoc::DeployJbig2();
  pixdoc::DeployPdfLib();
  for (auto _ : state) {
    pixdoc::ClearDeploymentState();
    benchmark::DoNotOptimize(pixdoc::DeployJbig2());
    benchmark::DoNotOptimize(pixdoc::DeployPdfLib());
  }
  pixdoc::ClearDeploymentState();
  fs::remove_all(root);
}
BENCHMARK(BM_ChecksWithNothingNew)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Both helpers written into an empty deployment root.
void BM_FirstDeployment(benchmark::State& state) {
  const fs::path root = ScratchRoot("cold");
  ::setenv("QHSOFT_HOME", root.c_str(), 1);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root);
    pixdoc::ClearDeploymentState();
    state.ResumeTiming();
    benchmark::DoNotOptimize(pixdoc::DeployJbig2());
    benchmark::DoNotOptimize(pixdoc::DeployPdfLib());
  }
  pixdoc::ClearDeploymentState();
  fs::remove_all(root);
}
BENCHMARK(BM_FirstDeployment)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
