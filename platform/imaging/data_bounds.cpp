/*
 * Gives a file's coded size and refuses decoded sizes that the codec's expansion ratio cannot
 * reach from it.
 */
#include "platform/imaging/data_bounds.h"

#include <sys/stat.h>

#include "platform/imaging/frame_codecs.h"

namespace pixdoc::imaging::detail {

std::uint64_t FileBytes(const std::string& path) {
  struct stat st {};
  // A folder or other non-regular file fails here too, so its size never counts as coded bytes.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw CodecFailure("cannot stat");
  return static_cast<std::uint64_t>(st.st_size);
}

void RequirePlausible(std::uint64_t decodedBytes, std::uint64_t codedBytes, double maxRatio) {
  if (maxRatio <= 0) return;
  // Compared in double so the product cannot overflow; for example, 1000 coded bytes at ratio 64
  // allow 64000 decoded.
  if (static_cast<double>(decodedBytes) > static_cast<double>(codedBytes) * maxRatio)
    throw CodecFailure("the header claims more pixels than the file's data can hold");
}

}  // namespace pixdoc::imaging::detail
