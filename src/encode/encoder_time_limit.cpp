/*
 * Sizes the JBIG2 encoder's time limit as two minutes plus one second per started million pixels,
 * unless a process-wide override is set.
 */
#include "src/encode/encoder_time_limit.h"

#include <atomic>

namespace pixdoc {
namespace {

constexpr std::chrono::milliseconds kFloor = std::chrono::minutes(2);
constexpr std::chrono::milliseconds kPerMillionPixels = std::chrono::seconds(1);

// Milliseconds; negative while no override is set.
std::atomic<long long> g_override{-1};

}  // namespace

std::chrono::milliseconds Jbig2TimeLimit(std::uint64_t pixels) {
  if (const long long fixed = g_override.load(); fixed >= 0) {
    return std::chrono::milliseconds(fixed);
  }
  // The count rounds up, so 2,500,000 pixels gives 3, a limit of 2 min 3 s, and 0 pixels gives
  // just 2 minutes.
  const std::uint64_t millions = (pixels + 999'999) / 1'000'000;
  return kFloor + kPerMillionPixels * static_cast<long long>(millions);
}

void SetJbig2TimeLimitOverride(std::optional<std::chrono::milliseconds> limit) {
  // Passing nullopt stores -1, which clears the override.
  g_override = limit ? limit->count() : -1;
}

}  // namespace pixdoc
