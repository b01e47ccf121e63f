#include "src/run/image_record.h"

#include <sys/stat.h>

#include <cstddef>
#include <utility>

#include "src/run/record_fields.h"

namespace pixdoc {
namespace {

constexpr const char* kRecordTag = "R";
constexpr size_t kFixedFields = 8;  // tag, index, outcome, source, size, time, output, line count
constexpr const char* kSideOutputsTag = "T";

const char* OutcomeText(ImageOutcome outcome) {
  switch (outcome) {
    case ImageOutcome::Qualified:
      return "qualified";
    case ImageOutcome::Unqualified:
      return "unqualified";
    case ImageOutcome::Failed:
      return "failed";
  }
  return "failed";
}

std::optional<ImageOutcome> OutcomeFrom(const std::string& text) {
  for (const ImageOutcome outcome :
       {ImageOutcome::Qualified, ImageOutcome::Unqualified, ImageOutcome::Failed}) {
    if (text == OutcomeText(outcome)) return outcome;
  }
  return std::nullopt;
}

}  // namespace

SourceStamp StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

std::string FormatRecord(const ImageRecord& record) {
  std::vector<std::string> fields = {kRecordTag,
                                     std::to_string(record.index),
                                     OutcomeText(record.outcome),
                                     record.sourcePath,
                                     std::to_string(record.source.size),
                                     std::to_string(record.source.mtimeNs),
                                     record.outputPath,
                                     std::to_string(record.lines.size())};
  fields.insert(fields.end(), record.lines.begin(), record.lines.end());
  if (!record.sideOutputs.empty()) {
    fields.emplace_back(kSideOutputsTag);
    fields.push_back(std::to_string(record.sideOutputs.size()));
    for (const SideOutput& side : record.sideOutputs) {
      fields.push_back(side.path);
      fields.push_back(std::to_string(side.size));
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
  const auto lineCount = FieldNumber(fields[7]);
  // The counts guard against a record cut short at a field boundary.
  if (!index || *index < 1 || *index > 0x7fffffff || !outcome || !size || *size < 0 || !time ||
      !lineCount || *lineCount < 0 ||
      *lineCount > static_cast<long long>(fields.size() - kFixedFields)) {
    return std::nullopt;
  }
  const size_t linesEnd = kFixedFields + static_cast<size_t>(*lineCount);
  std::vector<SideOutput> sideOutputs;
  if (linesEnd < fields.size()) {
    const size_t rest = fields.size() - linesEnd;
    if (rest < 2 || fields[linesEnd] != kSideOutputsTag || (rest - 2) % 2 != 0) return std::nullopt;
    const long long count = FieldNumber(fields[linesEnd + 1]).value_or(-1);
    if (count < 1 || static_cast<unsigned long long>(count) != (rest - 2) / 2) return std::nullopt;
    for (size_t at = linesEnd + 2; at < fields.size(); at += 2) {
      const auto sideSize = FieldNumber(fields[at + 1]);
      if (!sideSize || *sideSize < 0) return std::nullopt;
      sideOutputs.push_back({fields[at], static_cast<std::uint64_t>(*sideSize)});
    }
  }
  ImageRecord record;
  record.index = static_cast<int>(*index);
  record.outcome = *outcome;
  record.sourcePath = fields[3];
  record.source = {static_cast<std::uint64_t>(*size), *time};
  record.outputPath = fields[6];
  record.lines.assign(fields.begin() + kFixedFields,
                      fields.begin() + static_cast<std::ptrdiff_t>(linesEnd));
  record.sideOutputs = std::move(sideOutputs);
  return record;
}

}  // namespace pixdoc
