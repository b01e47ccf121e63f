// What one finished image contributes to a run: its verdict, the size and
// digest of its PDF, and its log lines as the run appends them. The same
// record travels from a conversion worker to the run, and from the run into
// its journal, so a resumed run (or a merge of several partial runs)
// rebuilds the logs of an uninterrupted one from the records alone. A record
// read back from a file is believed only as far as earlier_results.h can
// check it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pixdoc {

enum class ImageOutcome { Qualified, Unqualified, Failed };

// The source as it was when its conversion started; a source whose stamp
// differs later is no longer the one the record speaks of.
struct SourceStamp {
  std::uint64_t size = 0;     // 0 for a missing file
  std::int64_t mtimeNs = 0;   // modification time in nanoseconds; 0 for a missing file
  bool operator==(const SourceStamp&) const = default;
};

// The stamp of a file.
[[nodiscard]] SourceStamp StampOf(const std::string& path);

// One image of a folder made into one PDF, with its stamp as the
// conversion of the folder started.
struct StampedImage {
  std::string path;
  SourceStamp stamp;
  bool operator==(const StampedImage&) const = default;
};

// Each of the images stamped, in their order.
[[nodiscard]] std::vector<StampedImage> StampImages(const std::vector<std::string>& paths);

// The stamp of a folder's PDF as its images give it: the sum of their
// sizes (the source size its log lines give) and the latest of their times.
[[nodiscard]] SourceStamp VolumeStamp(const std::vector<StampedImage>& images);

// A file as it is on the disk now: its size, the SHA-256 (hex) of its bytes,
// and whether it ends the way a PDF ends ("%%EOF" in its last kilobyte,
// followed by nothing but blanks and line ends).
struct FileFacts {
  std::uint64_t size = 0;
  std::string digest;
  bool endsAsPdf = false;
};

// The facts of the regular file at `path`, read through one descriptor (no
// link followed, never waiting on a pipe) in pieces of a fixed size, so any
// file is measured in bounded memory. Nothing when there is no regular file
// or it cannot be read whole.
[[nodiscard]] std::optional<FileFacts> ReadFileFacts(const std::string& path);

// A file a conversion wrote beside its PDF (the text files), as it was
// once it had its final name.
struct SideOutput {
  std::string path;
  std::uint64_t size = 0;
  std::string digest;  // SHA-256 (hex) of its bytes
  bool operator==(const SideOutput&) const = default;
};

struct ImageRecord {
  int index = 0;  // 1-based place in the run's image list
  ImageOutcome outcome = ImageOutcome::Failed;
  std::string sourcePath;
  SourceStamp source;
  std::string outputPath;
  // The PDF as the conversion published it: its size and the SHA-256 (hex)
  // of its bytes; 0 and "" for a failed image, which has none.
  std::uint64_t pdfSize = 0;
  std::string pdfDigest;
  // The lines for the qualified log (Qualified) or the unqualified log
  // (otherwise), each already in the form of EscapeLogText: the header with
  // its time stamp and index, then the seven lines or the failure lines.
  std::vector<std::string> lines;
  // The files written beside the PDF, in the order they were asked for;
  // none for most runs.
  std::vector<SideOutput> sideOutputs;
  // A folder made into one PDF (sourcePath is the folder): each of its
  // images in the order of its pages, stamped as an image's record stamps
  // its source; `source` is then their VolumeStamp. None for one image.
  std::vector<StampedImage> volumeImages;
};

// The log a record's lines belong to is the qualified one only when the
// image was qualified.
[[nodiscard]] inline bool GoesToQualifiedLog(const ImageRecord& record) {
  return record.outcome == ImageOutcome::Qualified;
}

// One line ending with "\n", beginning with the field "R": index, outcome,
// source path, source size, source time, PDF path, PDF size, PDF digest,
// the number of log lines, the log lines; then, only for a record with side
// outputs, "T", their number and each one's path, size and digest; then,
// only for the record of a folder, "V", the number of its images and each
// one's path, size and time.
[[nodiscard]] std::string FormatRecord(const ImageRecord& record);

// A line written by FormatRecord (without its "\n"); nothing for any other
// line, a cut one included. A record written before folders' records
// stamped their images reads as one without volumeImages.
[[nodiscard]] std::optional<ImageRecord> ParseRecord(std::string_view line);

}  // namespace pixdoc
