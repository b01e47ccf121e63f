#include "src/run/cluster/image_cost.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/imaging/frame_sizes.h"
#include "platform/imaging/param_reader.h"

namespace pixdoc {

std::uint64_t EstimatedCost(std::uint64_t bytes, int pages, bool textLayer) {
  std::uint64_t cost = kImageCostMicros + bytes / 4 * kCostMicrosPerFourBytes;
  if (textLayer) cost += static_cast<std::uint64_t>(std::max(pages, 1)) * kOcrPageCostMicros;
  return cost;
}

int ImagePageCount(const std::string& path) {
  // Only a regular file is looked into: opening a named pipe would wait for
  // a writer (such an entry fails as its image, when it is converted).
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 1;
  imaging::ParamReader reader;
  reader.SetFrameIndex(0);
  reader.Probe(path);
  if (reader.Aborted()) return 1;
  return std::max(reader.Params().frameCount, 1);
}

std::vector<std::uint64_t> PageBytes(const std::string& path, int pages) {
  pages = std::max(pages, 1);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::vector<std::uint64_t>(static_cast<std::size_t>(pages), 0);
  }
  std::vector<std::uint64_t> sizes = imaging::TiffFrameBytes(path);
  if (sizes.size() == static_cast<std::size_t>(pages)) return sizes;
  return std::vector<std::uint64_t>(static_cast<std::size_t>(pages),
                                    static_cast<std::uint64_t>(info.st_size) / pages);
}

}  // namespace pixdoc
