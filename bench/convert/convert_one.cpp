// Converts one image to one PDF the way a run does, for timing the whole
// process beside peer tools: convert_one <source> <output.pdf> [jp2|jpeg]
// [g4|jbig2] [colour factor] [jpeg quality] [codec threads]. Relative paths
// are taken from the current folder. Prints the image log.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/imaging/codec_threads.h"
#include "src/image/convert_image.h"
#include "src/util/error.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: convert_one <source> <output.pdf> [jp2|jpeg] [g4|jbig2] [factor] [quality] [threads]\n");
    return 2;
  }
  pixdoc::ConversionSettings settings;
  if (argc > 3) settings.ColourToJpeg2000 = std::string(argv[3]) != "jpeg";
  if (argc > 4) settings.BwToJbig2 = std::string(argv[4]) == "jbig2";
  if (argc > 5) settings.ColourFactor = std::atoi(argv[5]);
  if (argc > 6) settings.JpegQuality = std::atoi(argv[6]);
  if (argc > 7) pixdoc::imaging::SetCodecThreads(std::atoi(argv[7]));
  const std::string encoder = std::string(PIXDOC_BENCH_BIN_DIR) + "/jbig2";
  pixdoc::ImageLog log;
  try {
    const bool qualified =
        pixdoc::ConvertImageToPdf(encoder, "", std::filesystem::absolute(argv[1]).string(),
                                  std::filesystem::absolute(argv[2]).string(), settings, log);
    for (const std::string& line : log) std::printf("%s\n", line.c_str());
    (void)qualified;  // the verdict is in the log; the exit code says the conversion ran
    return 0;
  } catch (const pixdoc::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
}
