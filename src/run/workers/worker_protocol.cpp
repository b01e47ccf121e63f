/*
 * Encodes the lines passed between a run and its workers and moves them over the socket.
 * FormatJob/ParseJob and FormatReply/ParseReply are inverse pairs built on JoinFields and
 * SplitFields. LineReader buffers reads until a newline completes a line, and WriteAll sends one
 * whole.
 */
#include "src/run/workers/worker_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "src/run/record_fields.h"
#include "src/run/settings_record.h"

namespace pixdoc {
namespace {

// The first field of a job line and of a dropped reply, which lets each parser reject anything
// else.
constexpr const char* kJobTag = "J";
constexpr const char* kDroppedTag = "D";

}  // namespace

// A job with prepared pages or of a volume carries more fields: the page,
// the pages' folder, their key, the number of the volume's images and
// the images.
std::string FormatJob(const ImageJob& job) {
  std::vector<std::string> fields = {kJobTag,         std::to_string(job.index), job.sourcePath,
                                     job.outputPath,  job.encoderPath,           job.ocrHelperPath,
                                     SettingsText(job.settings)};
  // The extended form adds four fields and then the volume's sources; for example, 2 sources give
  // 7 + 4 + 2 = 13 fields.
  if (!job.pages.folder.empty() || !job.volumeSources.empty()) {
    fields.insert(fields.end(), {std::to_string(job.page), job.pages.folder, job.pages.key,
                                 std::to_string(job.volumeSources.size())});
    fields.insert(fields.end(), job.volumeSources.begin(), job.volumeSources.end());
  }
  return JoinFields(fields);
}

std::optional<ImageJob> ParseJob(std::string_view line) {
  const std::vector<std::string> fields = SplitFields(line);
  // Exactly 7 fields is a plain job and 11 or more is the extended form; 8 to 10 fields are
  // rejected.
  if ((fields.size() != 7 && fields.size() < 11) || fields[0] != kJobTag) return std::nullopt;
  const auto index = FieldNumber(fields[1]);
  const auto settings = ParseSettingsText(fields[6]);
  if (!index || *index < 1 || *index > 0x7fffffff || !settings) return std::nullopt;
  ImageJob job{.index = static_cast<int>(*index),
               .sourcePath = fields[2],
               .outputPath = fields[3],
               .settings = *settings,
               .encoderPath = fields[4],
               .ocrHelperPath = fields[5]};
  if (fields.size() >= 11) {
    const auto page = FieldNumber(fields[7]);
    const auto images = FieldNumber(fields[10]);
    // The page may be -1, and the count in field 10 must match the trailing fields: 13 fields need
    // "2".
    if (!page || *page < -1 || *page > 0x7fffffff || !images ||
        *images != static_cast<long long>(fields.size() - 11)) {
      return std::nullopt;
    }
    job.page = static_cast<int>(*page);
    job.pages = {.folder = fields[8], .key = fields[9]};
    job.volumeSources.assign(fields.begin() + 11, fields.end());
  }
  return job;
}

std::string FormatReply(const WorkerReply& reply) {
  if (reply.record) return FormatRecord(*reply.record);
  return JoinFields({kDroppedTag, std::to_string(reply.index)});
}

std::optional<WorkerReply> ParseReply(std::string_view line) {
  // A record is tried first; only a line that is no record is read as a dropped reply.
  if (auto record = ParseRecord(line)) return WorkerReply{record->index, std::move(record)};
  const std::vector<std::string> fields = SplitFields(line);
  if (fields.size() != 2 || fields[0] != kDroppedTag) return std::nullopt;
  const auto index = FieldNumber(fields[1]);
  if (!index || *index < 1 || *index > 0x7fffffff) return std::nullopt;
  return WorkerReply{static_cast<int>(*index), std::nullopt};
}

bool LineReader::ReadFrom(int fd) {
  char chunk[65536];
  while (true) {
    // Returns after the first nonempty read of at most 64 KiB, so several calls may be needed
    // before NextLine yields a line.
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      buffer_.append(chunk, static_cast<size_t>(got));
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

std::optional<std::string> LineReader::NextLine() {
  // Lines split only at '\n'; any '\r' stays in the line.
  const size_t end = buffer_.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = buffer_.substr(0, end);
  buffer_.erase(0, end + 1);
  return line;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    // send only works on a socket descriptor; MSG_NOSIGNAL avoids SIGPIPE.
    const ssize_t put = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

}  // namespace pixdoc
