// What a run and its conversion workers say to each other over the socket
// between them: the run sends one job line per image, the worker answers
// each with one line, the image's record or word that it dropped the image
// because the run is ending. Lines are made of fields (record_fields.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/run/image_job.h"
#include "src/run/image_record.h"

namespace pixdoc {

[[nodiscard]] std::string FormatJob(const ImageJob& job);
[[nodiscard]] std::optional<ImageJob> ParseJob(std::string_view line);

// A worker's answer to the job of image `index`: its record, or nothing when
// the worker dropped the image (see ConvertImageJob).
struct WorkerReply {
  int index = 0;
  std::optional<ImageRecord> record;
};

[[nodiscard]] std::string FormatReply(const WorkerReply& reply);
[[nodiscard]] std::optional<WorkerReply> ParseReply(std::string_view line);

// Collects bytes read from a stream descriptor and hands out whole lines.
class LineReader {
 public:
  // Reads what the descriptor has (blocking until at least one byte, end of
  // stream or an error). False at the end of the stream or on an error.
  [[nodiscard]] bool ReadFrom(int fd);
  // The next whole line without its "\n", if one has arrived.
  [[nodiscard]] std::optional<std::string> NextLine();

 private:
  std::string buffer_;
};

// Writes all of `text` (a closed peer makes it fail rather than raise
// SIGPIPE). False when it could not.
[[nodiscard]] bool WriteAll(int fd, std::string_view text);

}  // namespace pixdoc
