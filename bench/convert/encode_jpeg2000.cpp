// The JPEG 2000 encoder of the colour route on its own, without reading,
// PDF writing or process start: encode_jpeg2000 <image> <out.jp2> <rate>
// <threads> <runs>. Encodes the image `runs` times with the imaging layer's
// writer (OpenJPEG; Grok in encode_jpeg2000_grok) and prints the medians of
// wall and CPU time per encode and the output size.
#include <leptonica/allheaders.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/imaging/codec_threads.h"
#include "platform/imaging/jpeg2000_writer.h"
#include "platform/imaging/pix_ptr.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: encode_jpeg2000 <image> <out.jp2> <rate> <threads> <runs>\n");
    return 2;
  }
  pixdoc::imaging::PixPtr pix(pixRead(argv[1]));
  if (!pix) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  if (pixGetDepth(pix.get()) == 24 || pixGetDepth(pix.get()) < 8) pix.reset(pixConvertTo32(pix.get()));
  const double rate = std::atof(argv[3]);
  pixdoc::imaging::SetCodecThreads(std::atoi(argv[4]));
  const int runs = std::max(1, std::atoi(argv[5]));
  std::vector<double> wall, cpu;
  for (int i = 0; i < runs; ++i) {
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (!pixdoc::imaging::detail::WriteJpeg2000(pix.get(), argv[2], rate)) {
      std::fprintf(stderr, "encoding failed\n");
      return 1;
    }
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    cpu.push_back(CpuSeconds() - cpu0);
  }
  std::printf("wall_ms %.1f cpu_ms %.1f bytes %ju\n", Median(wall) * 1000, Median(cpu) * 1000,
              static_cast<std::uintmax_t>(std::filesystem::file_size(argv[2])));
  return 0;
}
