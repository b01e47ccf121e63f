/*
 * Turns an image's record into one line of fields and back, and measures the files a record speaks
 * of. FormatRecord writes the tag, ten fixed fields and the log lines, then an optional
 * side-output section and an optional volume-image section, in that order. ParseRecord reads the
 * same layout and refuses any line that is not exactly one such record. StampOf, StampImages and
 * VolumeStamp give the source stamps stored in a record, and ReadFileFacts gives a file's size,
 * SHA-256 digest and whether it ends as a PDF.
 */
#include "src/run/image_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/file_descriptor.h"
#include "src/run/record_fields.h"
#include "src/store/sha256.h"

namespace pixdoc {
namespace {

constexpr const char* kRecordTag = "R";
// tag, index, outcome, source, size, time, output, PDF size, PDF digest, line count
constexpr size_t kFixedFields = 10;
// Hex characters of a SHA-256 digest.
constexpr size_t kDigestLength = 64;
constexpr size_t kReadPiece = 1 << 16;
// Only this many of a file's last bytes are kept to look for the PDF trailer.
constexpr size_t kTrailerWindow = 1024;

// "%%EOF" and after it only what may end a PDF's last line.
bool EndsAsPdf(std::string_view tail) {
  // The last "%%EOF" is taken: a tail "...%%EOF\r\n" passes, while "%%EOF\nxref" fails on the 'x'
  // after it.
  const size_t end = tail.rfind("%%EOF");
  if (end == std::string_view::npos) return false;
  for (const char c : tail.substr(end + 5)) {
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') return false;
  }
  return true;
}

bool IsDigestText(const std::string& text) {
  // An empty digest passes here, so a record without a PDF digest still parses; otherwise it must
  // be 64 lowercase hex characters, and uppercase is refused.
  if (text.empty()) return true;
  if (text.size() != kDigestLength) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}
constexpr const char* kSideOutputsTag = "T";
constexpr size_t kSideOutputFields = 3;  // path, size, digest
constexpr const char* kVolumeImagesTag = "V";
constexpr size_t kVolumeImageFields = 3;  // path, size, time

const char* OutcomeText(ImageOutcome outcome) {
  switch (outcome) {
    case ImageOutcome::Qualified:
      return "qualified";
    case ImageOutcome::Unqualified:
      return "unqualified";
    case ImageOutcome::Failed:
      return "failed";
  }
  // Reached only for a value outside the three named outcomes.
  return "failed";
}

// The number of entries of the section tagged `tag` that starts at `at`,
// whose entries are `width` fields each, moving `at` past its tag and count;
// nothing when no such section starts there or when it does not hold that
// many whole entries (a record cut short).
std::optional<size_t> SectionCount(const std::vector<std::string>& fields, size_t& at,
                                   const char* tag, size_t width) {
  if (at + 2 > fields.size() || fields[at] != tag) return std::nullopt;
  // A count that is not a number becomes -1, which the next check refuses.
  const long long count = FieldNumber(fields[at + 1]).value_or(-1);
  // A count of 0 is refused because FormatRecord never writes an empty section. Dividing the
  // remaining fields by the width avoids overflow: with 20 fields, at 13 and width 3, (20-13-2)/3
  // = 1, so a count of 2 is refused as cut short.
  if (count < 1 || static_cast<unsigned long long>(count) > (fields.size() - at - 2) / width) {
    return std::nullopt;
  }
  at += 2;
  return static_cast<size_t>(count);
}

std::optional<ImageOutcome> OutcomeFrom(const std::string& text) {
  for (const ImageOutcome outcome :
       {ImageOutcome::Qualified, ImageOutcome::Unqualified, ImageOutcome::Failed}) {
    if (text == OutcomeText(outcome)) return outcome;
  }
  return std::nullopt;
}

}  // namespace

namespace {

std::int64_t ModifiedNs(const struct stat& info) {
  // Seconds and nanoseconds in one number: 1 s and 5 ns give 1000000005.
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

}  // namespace

SourceStamp StampOf(const std::string& path) {
  struct stat info {};
  // A source that cannot be stat'ed (missing, or a broken link, since stat follows links) gets the
  // default stamp.
  if (::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<std::uint64_t>(info.st_size), ModifiedNs(info)};
}

std::vector<StampedImage> StampImages(const std::vector<std::string>& paths) {
  std::vector<StampedImage> images;
  images.reserve(paths.size());
  for (const std::string& path : paths) images.push_back({path, StampOf(path)});
  return images;
}

// Sizes add up and the latest modification time wins: 100 bytes at time 5 and 200 at time 9 give
// 300 bytes at time 9.
SourceStamp VolumeStamp(const std::vector<StampedImage>& images) {
  SourceStamp volume;
  for (const StampedImage& image : images) {
    volume.size += image.stamp.size;
    volume.mtimeNs = std::max(volume.mtimeNs, image.stamp.mtimeNs);
  }
  return volume;
}

std::optional<FileFacts> ReadFileFacts(const std::string& path) {
  // O_NOFOLLOW refuses a link at the path, and O_NONBLOCK keeps the open from blocking on a FIFO.
  // fstat on this same descriptor makes sure the file read is a regular file.
  const os::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  Sha256 hash;
  std::vector<char> piece(kReadPiece);
  std::string tail;
  std::uint64_t size = 0;
  while (true) {
    const ssize_t got = ::read(fd.Get(), piece.data(), piece.size());
    // An interrupted read is retried; any other read error gives nothing rather than facts for
    // part of the file.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    hash.Update(piece.data(), static_cast<size_t>(got));
    size += static_cast<std::uint64_t>(got);
    tail.append(piece.data(), static_cast<size_t>(got));
    // The tail holds at most the last kTrailerWindow bytes, however large the file is.
    if (tail.size() > kTrailerWindow) tail.erase(0, tail.size() - kTrailerWindow);
  }
  return FileFacts{size, HexDigest(hash.Finish()), EndsAsPdf(tail)};
}

// The order of these fields is the one ParseRecord reads them in by position.
std::string FormatRecord(const ImageRecord& record) {
  std::vector<std::string> fields = {kRecordTag,
                                     std::to_string(record.index),
                                     OutcomeText(record.outcome),
                                     record.sourcePath,
                                     std::to_string(record.source.size),
                                     std::to_string(record.source.mtimeNs),
                                     record.outputPath,
                                     std::to_string(record.pdfSize),
                                     record.pdfDigest,
                                     std::to_string(record.lines.size())};
  // The line count written just above tells ParseRecord where the lines end and the sections
  // begin.
  fields.insert(fields.end(), record.lines.begin(), record.lines.end());
  // A section is written only when it has entries, side outputs before volume images.
  if (!record.sideOutputs.empty()) {
    fields.emplace_back(kSideOutputsTag);
    fields.push_back(std::to_string(record.sideOutputs.size()));
    for (const SideOutput& side : record.sideOutputs) {
      fields.push_back(side.path);
      fields.push_back(std::to_string(side.size));
      fields.push_back(side.digest);
    }
  }
  if (!record.volumeImages.empty()) {
    fields.emplace_back(kVolumeImagesTag);
    fields.push_back(std::to_string(record.volumeImages.size()));
    for (const StampedImage& image : record.volumeImages) {
      fields.push_back(image.path);
      fields.push_back(std::to_string(image.stamp.size));
      fields.push_back(std::to_string(image.stamp.mtimeNs));
    }
  }
  return JoinFields(fields);
}

std::optional<ImageRecord> ParseRecord(std::string_view line) {
  const std::vector<std::string> fields = SplitFields(line);
  if (fields.size() < kFixedFields || fields[0] != kRecordTag) return std::nullopt;
  const auto index = FieldNumber(fields[1]);
  const auto outcome = OutcomeFrom(fields[2]);
  const auto size = FieldNumber(fields[4]);
  const auto time = FieldNumber(fields[5]);
  const auto pdfSize = FieldNumber(fields[7]);
  const auto lineCount = FieldNumber(fields[9]);
  // The counts guard against a record cut short at a field boundary.
  if (!index || *index < 1 || *index > 0x7fffffff || !outcome || !size || *size < 0 || !time ||
      !pdfSize || *pdfSize < 0 || !IsDigestText(fields[8]) || !lineCount || *lineCount < 0 ||
      *lineCount > static_cast<long long>(fields.size() - kFixedFields)) {
    return std::nullopt;
  }
  const size_t linesEnd = kFixedFields + static_cast<size_t>(*lineCount);
  size_t at = linesEnd;
  std::vector<SideOutput> sideOutputs;
  // When no section starts at `at`, SectionCount leaves `at` unchanged, so a record without side
  // outputs goes straight on to the volume-image section.
  if (const auto count = SectionCount(fields, at, kSideOutputsTag, kSideOutputFields)) {
    for (size_t i = 0; i < *count; ++i, at += kSideOutputFields) {
      const auto sideSize = FieldNumber(fields[at + 1]);
      // Unlike the PDF digest, a side output's digest may not be empty.
      if (!sideSize || *sideSize < 0 || fields[at + 2].empty() || !IsDigestText(fields[at + 2])) {
        return std::nullopt;
      }
      sideOutputs.push_back({fields[at], static_cast<std::uint64_t>(*sideSize), fields[at + 2]});
    }
  }
  std::vector<StampedImage> volumeImages;
  if (const auto count = SectionCount(fields, at, kVolumeImagesTag, kVolumeImageFields)) {
    for (size_t i = 0; i < *count; ++i, at += kVolumeImageFields) {
      const auto imageSize = FieldNumber(fields[at + 1]);
      const auto imageTime = FieldNumber(fields[at + 2]);
      if (fields[at].empty() || !imageSize || *imageSize < 0 || !imageTime) return std::nullopt;
      volumeImages.push_back(
          {fields[at], {static_cast<std::uint64_t>(*imageSize), *imageTime}});
    }
  }
  // Every field must be used up, so trailing fields or sections in the wrong order refuse the
  // record. For example, 10 fixed fields and 2 lines with no sections leave `at` at 12, which must
  // equal the field count.
  if (at != fields.size()) return std::nullopt;
  ImageRecord record;
  record.index = static_cast<int>(*index);
  record.outcome = *outcome;
  record.sourcePath = fields[3];
  record.source = {static_cast<std::uint64_t>(*size), *time};
  record.outputPath = fields[6];
  record.pdfSize = static_cast<std::uint64_t>(*pdfSize);
  record.pdfDigest = fields[8];
  record.lines.assign(fields.begin() + kFixedFields,
                      fields.begin() + static_cast<std::ptrdiff_t>(linesEnd));
  record.sideOutputs = std::move(sideOutputs);
  record.volumeImages = std::move(volumeImages);
  return record;
}

}  // namespace pixdoc
