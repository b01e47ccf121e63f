#include "src/run/workers/image_time_limit.h"

namespace pixdoc {
namespace {

constexpr std::chrono::milliseconds kFloor = std::chrono::minutes(10);
constexpr std::chrono::milliseconds kPerMegabyte = std::chrono::minutes(5);
constexpr std::uint64_t kMegabyte = 1u << 20;
constexpr std::uint64_t kMaxMegabytes = 1u << 20;

}  // namespace

std::chrono::milliseconds ImageTimeLimit(std::uint64_t sourceBytes) {
  // Beyond a terabyte the limit grows no more (some ten years), so that a
  // deadline computed from it never leaves the clock's range.
  const std::uint64_t megabytes = sourceBytes / kMegabyte + (sourceBytes % kMegabyte != 0);
  const std::uint64_t capped = megabytes < kMaxMegabytes ? megabytes : kMaxMegabytes;
  return kFloor + kPerMegabyte * static_cast<long long>(capped);
}

}  // namespace pixdoc
