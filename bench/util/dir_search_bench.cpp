// Folder search over trees of 10,000 and 100,000 files (100 files in each of
// 100 or 1,000 folders, two levels deep), warm file-system cache.
// Reports per size: time, the heap held by the result list, the peak heap
// during the search (both through operator new), and the process's peak RSS.
// The tree is made once below $PIXDOC_BENCH_TREE (default /tmp/pixdoc_bench_tree)
// and reused by later runs.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "src/util/dir_search.h"

namespace {

std::atomic<long long> heapInUse{0};
std::atomic<long long> heapPeak{0};

void Track(long long delta) {
  long long now = heapInUse.fetch_add(delta) + delta;
  long long peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  Track(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  Track(-static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

namespace fs = std::filesystem;

std::string TreeRoot(int folders) {
  const char* base = std::getenv("PIXDOC_BENCH_TREE");
  std::string root = std::string(base != nullptr ? base : "/tmp/pixdoc_bench_tree") + "/" +
                     std::to_string(folders) + "/";
  if (fs::exists(root + ".complete")) return root;
  fs::remove_all(root);
  const int top = folders / 100;
  for (int t = 0; t < top; ++t) {
    std::string topFolder = root + "t" + std::to_string(t) + "/";
    for (int s = 0; s < 100; ++s) {
      // The top folder itself is one of its hundred folders.
      std::string folder = s == 0 ? topFolder : topFolder + "scan_" + std::to_string(s) + "/";
      fs::create_directories(folder);
      for (int f = 0; f < 100; ++f) {
        std::ofstream(folder + "page_" + std::to_string(f) + (f % 2 ? ".tif" : ".jpg")) << "data";
      }
    }
  }
  std::ofstream(root + ".complete") << "ok";
  return root;
}

void BM_SearchFiles(benchmark::State& state) {
  const int folders = static_cast<int>(state.range(0));
  const std::string root = TreeRoot(folders);
  std::size_t lines = 0;
  long long held = 0;
  long long peakDuringSearch = 0;
  for (auto _ : state) {
    pixdoc::StringList results;
    std::uint64_t total = 0;
    long long before = heapInUse.load();
    heapPeak.store(before);
    pixdoc::SearchFiles(root, results, total, "*.jpg,*.tif",
                        {.clearFirst = true, .recurse = true, .fullPaths = true,
                         .showProgress = true});
    held = heapInUse.load() - before;
    peakDuringSearch = heapPeak.load() - before;
    lines = results.size();
    benchmark::DoNotOptimize(total);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["files"] = static_cast<double>(lines);
  state.counters["result_heap_MB"] = static_cast<double>(held) / 1e6;
  state.counters["peak_heap_MB"] = static_cast<double>(peakDuringSearch) / 1e6;
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1e3;
}

BENCHMARK(BM_SearchFiles)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
