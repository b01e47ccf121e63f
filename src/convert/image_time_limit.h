// How long a conversion worker may work on one image before it is ended, so
// that a worker that stopped answering (stopped by a signal, stuck in a
// pathological image) fails its image instead of holding the run for ever.
#pragma once

#include <chrono>
#include <cstdint>

namespace pixdoc {

// Ten minutes plus five minutes per megabyte (started) of the source file.
// The slowest pages per byte are two-layer black-and-white ones: a G4 page
// of some 50 KB takes about 5 s to recognise and 0.05 s to encode here, so a
// megabyte of such pages takes about 100 s; the limit allows three times
// that, for a machine busy with other work, and the floor covers a small
// file that holds one large page. A 25 MB TIFF of 500 such pages gets 135
// minutes.
[[nodiscard]] std::chrono::milliseconds ImageTimeLimit(std::uint64_t sourceBytes);

}  // namespace pixdoc
