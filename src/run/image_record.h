// What one finished image contributes to a run: its verdict and its log
// lines exactly as the run appends them. The same record travels from a
// conversion worker to the run, and from the run into its journal, so a
// resumed run (or a merge of several partial runs) rebuilds the logs of an
// uninterrupted one from the records alone.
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

[[nodiscard]] SourceStamp StampOf(const std::string& path);

// A file a conversion wrote beside its PDF (the text files), as it was
// once it had its final name.
struct SideOutput {
  std::string path;
  std::uint64_t size = 0;
  bool operator==(const SideOutput&) const = default;
};

struct ImageRecord {
  int index = 0;  // 1-based place in the run's image list
  ImageOutcome outcome = ImageOutcome::Failed;
  std::string sourcePath;
  SourceStamp source;
  std::string outputPath;
  // The lines for the qualified log (Qualified) or the unqualified log
  // (otherwise), each already in the form of EscapeLogText: the header with
  // its time stamp and index, then the seven lines or the failure lines.
  std::vector<std::string> lines;
  // The files written beside the PDF, in the order they were asked for;
  // none for most runs.
  std::vector<SideOutput> sideOutputs;
};

// The log a record's lines belong to is the qualified one only when the
// image was qualified.
[[nodiscard]] inline bool GoesToQualifiedLog(const ImageRecord& record) {
  return record.outcome == ImageOutcome::Qualified;
}

// One line ending with "\n", beginning with the field "R": tag, index,
// outcome, source, its size and time, PDF, the number of log lines and the
// lines; then, only for a record with side outputs, "T", their number and
// each one's path and size.
[[nodiscard]] std::string FormatRecord(const ImageRecord& record);

// A line written by FormatRecord (without its "\n"); nothing for any other
// line, a cut one included.
[[nodiscard]] std::optional<ImageRecord> ParseRecord(std::string_view line);

}  // namespace pixdoc
