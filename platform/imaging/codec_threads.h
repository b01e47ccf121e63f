// How many threads the JPEG 2000 codec uses for one image. A run shares the
// cores it may use (as many as its jobs) among the conversions it runs at
// once: -j 1 gives its one conversion one thread, a run with a worker
// process per core gives each worker one, so that the workers, not the
// codec's threads, share the machine. Process-wide; the output does not
// depend on it.
#pragma once

namespace pixdoc::imaging {

inline constexpr int kDefaultCodecThreads = 2;
inline constexpr int kMaxCodecThreads = 64;

// Values outside 1..kMaxCodecThreads are brought into it.
void SetCodecThreads(int threads);
[[nodiscard]] int CodecThreads();

}  // namespace pixdoc::imaging
