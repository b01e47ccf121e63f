// What the PDF digest of a run's records costs: converts each image given
// the way a run does (ConvertImageJob, default settings, this process),
// then measures the digest alone on the PDF written, and the record's bytes
// with and without the PDF's size and digest fields.
//   record_digest_cost OUTPUT_FOLDER IMAGE... [--reps N]
// Prints one line per image (conversion ms, digest ms as the median of N
// readings, their ratio, record bytes, bytes the two fields add), then the
// medians over the images.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "src/run/image_job.h"
#include "src/run/image_record.h"

namespace {

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: record_digest_cost OUTPUT_FOLDER IMAGE... [--reps N]\n");
    return 2;
  }
  const std::string out = std::filesystem::absolute(argv[1]).string() + "/";
  std::filesystem::create_directories(out);
  std::vector<std::string> images;
  int reps = 15;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else {
      images.push_back(std::filesystem::absolute(arg).string());
    }
  }
  std::vector<double> convertMs, digestMs, ratios, recordBytes, addedBytes;
  std::printf("image\tconvert_ms\tdigest_ms\tdigest/convert\trecord_bytes\tadded_bytes\n");
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string& source = images[i];
    const pixdoc::ImageJob job{
        .index = static_cast<int>(i) + 1,
        .sourcePath = source,
        .outputPath = out + std::to_string(i + 1) + ".pdf",
        .encoderPath = std::string(PIXDOC_BENCH_BIN_DIR) + "/jbig2"};
    const auto start = std::chrono::steady_clock::now();
    const std::optional<pixdoc::ImageRecord> record =
        pixdoc::ConvertImageJob(job, pixdoc::ImageConverter(pixdoc::ConvertImageToPdf));
    const double convert = MsSince(start);
    if (!record || record->outcome == pixdoc::ImageOutcome::Failed) {
      std::printf("%s\tfailed\n", std::filesystem::path(source).filename().c_str());
      continue;
    }
    std::vector<double> readings;
    for (int r = 0; r < reps; ++r) {
      const auto at = std::chrono::steady_clock::now();
      const auto facts = pixdoc::ReadFileFacts(job.outputPath);
      readings.push_back(MsSince(at));
      if (!facts || facts->digest != record->pdfDigest) {
        std::fprintf(stderr, "the digest of %s changed\n", job.outputPath.c_str());
        return 3;
      }
    }
    const double digest = Median(readings);
    const double bytes = static_cast<double>(pixdoc::FormatRecord(*record).size());
    const double added =
        static_cast<double>(std::to_string(record->pdfSize).size() + record->pdfDigest.size() + 2);
    convertMs.push_back(convert);
    digestMs.push_back(digest);
    ratios.push_back(digest / convert);
    recordBytes.push_back(bytes);
    addedBytes.push_back(added);
    std::printf("%s\t%.1f\t%.3f\t%.5f\t%.0f\t%.0f\n",
                std::filesystem::path(source).filename().c_str(), convert, digest,
                digest / convert, bytes, added);
  }
  std::printf("median over %zu images\t%.1f\t%.3f\t%.5f\t%.0f\t%.0f\n", convertMs.size(),
              Median(convertMs), Median(digestMs), Median(ratios), Median(recordBytes),
              Median(addedBytes));
  return 0;
}
