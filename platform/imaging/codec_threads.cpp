/*
 * Keeps one process-wide codec thread count in an atomic; every set is clamped, so
 * SetCodecThreads(0) stores 1.
 */
#include "platform/imaging/codec_threads.h"

#include <algorithm>
#include <atomic>

namespace pixdoc::imaging {
namespace {

std::atomic<int>& Threads() {
  static std::atomic<int> threads{kDefaultCodecThreads};
  return threads;
}

}  // namespace

void SetCodecThreads(int threads) { Threads() = std::clamp(threads, 1, kMaxCodecThreads); }

int CodecThreads() { return Threads(); }

}  // namespace pixdoc::imaging
