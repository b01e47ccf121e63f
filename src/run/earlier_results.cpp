#include "src/run/earlier_results.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "src/image/colour_description.h"
#include "src/image/image_log.h"
#include "src/ocr/text_layer/text_outputs.h"
#include "src/run/image_job.h"
#include "src/run/record_fields.h"
#include "src/run/settings_record.h"
#include "src/util/disk.h"
#include "src/util/log_text.h"
#include "src/util/real_text.h"

namespace pixdoc {

void RefuseOtherRun(const JournalHeader& left, const JournalHeader& now, const std::string& path) {
  const std::vector<std::string> differences = JournalDifferences(left, now);
  if (differences.empty()) return;
  std::string message = kJournalMismatch;
  for (size_t i = 0; i < differences.size(); ++i) message += (i == 0 ? "" : ";") + differences[i];
  throw JournalRefusal(ErrorKind::JournalChanged, message, path);
}

namespace {

constexpr const char* kSeparator = "----------";
constexpr const char* kSizePrefix = " 大小:";
constexpr size_t kConvertedLines = 8;  // the header and the seven lines of the image log
constexpr size_t kFailedLines = 3;     // the header, the error, the separator
constexpr size_t kTimestampLength = 19;  // "yyyy-MM-dd hh:nn:ss"

// Reads what `text` begins with, when it does.
bool Take(std::string_view& text, std::string_view what) {
  if (!text.starts_with(what)) return false;
  text.remove_prefix(what.size());
  return true;
}

// The time stamp of an image's header line, when the line is exactly the
// header of image `index`.
std::optional<std::string> HeaderTimestamp(const std::string& line, int index) {
  if (line.size() < kTimestampLength) return std::nullopt;
  const std::string stamp = line.substr(0, kTimestampLength);
  for (size_t i = 0; i < stamp.size(); ++i) {
    const char c = stamp[i];
    const bool digit = c >= '0' && c <= '9';
    const char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : 0;
    if (expected != 0 ? c != expected : !digit) return std::nullopt;
  }
  if (line != ImageHeaderLine(stamp, index)) return std::nullopt;
  return stamp;
}

// A real number as FormatReal writes it, read from the front of `text`.
std::optional<std::string> TakeReal(std::string_view& text) {
  double value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || stop == text.data() || !std::isfinite(value) || value < 0) {
    return std::nullopt;
  }
  const std::string written = FormatReal(value);
  if (!Take(text, written)) return std::nullopt;
  return written;
}

// A whole number (no sign, no leading zero) read from the front of `text`.
std::optional<long long> TakeWhole(std::string_view& text) {
  long long value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || stop == text.data() || value < 0) return std::nullopt;
  if (!Take(text, std::to_string(value))) return std::nullopt;
  return value;
}

// The size line of the image log (SizeLine, LayeringText, TurnField) made
// again from the values read out of `line`; nothing unless `line` is such
// a line throughout.
std::optional<std::string> RebuiltSizeLine(std::string_view line) {
  std::string rebuilt = "    宽高:";
  if (!Take(line, rebuilt)) return std::nullopt;
  const auto width = TakeReal(line);
  if (!width || !Take(line, ",")) return std::nullopt;
  const auto height = TakeReal(line);
  if (!height || !Take(line, "mm dpi:")) return std::nullopt;
  const auto dpi = TakeWhole(line);
  if (!dpi || *dpi == 0 || !Take(line, " ")) return std::nullopt;
  rebuilt += *width + "," + *height + "mm dpi:" + std::to_string(*dpi) + " ";
  const size_t descriptionEnd = line.find(' ');
  const std::string_view description = line.substr(0, descriptionEnd);
  if (!IsColourDescription(description)) return std::nullopt;
  rebuilt += description;
  line.remove_prefix(description.size());
  std::vector<bool> layered;
  if (Take(line, " 分层:")) {
    while (true) {
      if (Take(line, "是")) {
        layered.push_back(true);
      } else if (Take(line, "否")) {
        layered.push_back(false);
      } else {
        break;
      }
    }
    if (layered.empty()) return std::nullopt;
    rebuilt += LayeringText(layered);
  }
  std::vector<int> turns;
  if (Take(line, " 旋转:")) {
    do {
      const auto turn = TakeWhole(line);
      if (!turn || *turn > 270 || *turn % 90 != 0) return std::nullopt;
      turns.push_back(static_cast<int>(*turn));
    } while (Take(line, ","));
    const std::string field = TurnField(turns);
    if (field.empty()) return std::nullopt;
    rebuilt += field;
  }
  if (!line.empty()) return std::nullopt;
  return rebuilt;
}

// A number the whole of `line` gives after `prefix`.
std::optional<std::uint64_t> NumberAfter(const std::string& line, std::string_view prefix) {
  std::string_view rest(line);
  if (!Take(rest, prefix)) return std::nullopt;
  const auto value = TakeWhole(rest);
  if (!value || !rest.empty()) return std::nullopt;
  return static_cast<std::uint64_t>(*value);
}

// The lines of a converted image made again from its record's fields and
// the values read out of its lines: the verdict follows from the two sizes.
std::optional<std::vector<std::string>> RebuiltConvertedLines(const ImageRecord& record) {
  const std::vector<std::string>& lines = record.lines;
  if (lines.size() != kConvertedLines) return std::nullopt;
  const bool qualified = IsQualified(record.pdfSize, record.source.size);
  if (record.outcome != (qualified ? ImageOutcome::Qualified : ImageOutcome::Unqualified)) {
    return std::nullopt;
  }
  const std::optional<std::string> stamp = HeaderTimestamp(lines[0], record.index);
  const std::optional<std::string> sizeLine = RebuiltSizeLine(lines[2]);
  if (!stamp || !sizeLine || NumberAfter(lines[3], kSizePrefix) != record.source.size ||
      NumberAfter(lines[5], kSizePrefix) != record.pdfSize) {
    return std::nullopt;
  }
  // A folder made into one PDF counts its images on its source line: the
  // images its record stamps.
  std::string source = "原图像:" + record.sourcePath;
  if (!record.volumeImages.empty()) {
    source += kVolumeImageCount + std::to_string(record.volumeImages.size());
  }
  std::vector<std::string> rebuilt = {
      ImageHeaderLine(*stamp, record.index),
      EscapeLogText(source),
      *sizeLine,
      kSizePrefix + std::to_string(record.source.size),
      EscapeLogText("转换后:" + record.outputPath),
      kSizePrefix + std::to_string(record.pdfSize),
      qualified ? "处理结果:合格" : "处理结果:不合格",
      kSeparator};
  for (size_t i = 0; i < rebuilt.size(); ++i) {
    if (i != 0 && i != 2 && rebuilt[i] != lines[i]) return std::nullopt;
  }
  return rebuilt;
}

// The lines of a failed image made again: its header, one line of the error
// ending with its source and size, the separator.
std::optional<std::vector<std::string>> RebuiltFailedLines(const ImageRecord& record) {
  const std::vector<std::string>& lines = record.lines;
  if (lines.size() != kFailedLines || lines[2] != kSeparator || record.pdfSize != 0 ||
      !record.pdfDigest.empty()) {
    return std::nullopt;
  }
  const std::optional<std::string> stamp = HeaderTimestamp(lines[0], record.index);
  const std::string error = UnescapeLogText(lines[1]);
  std::string ending = " " + record.sourcePath + kSizePrefix;
  size_t at = error.rfind(ending);
  if (at == std::string::npos) {
    // A folder made into one PDF names the image of it that failed.
    const std::string inside = " " + record.sourcePath + "/";
    const size_t sizeAt = error.rfind(kSizePrefix);
    at = sizeAt == std::string::npos ? sizeAt : error.rfind(inside, sizeAt);
    if (at != std::string::npos) {
      const std::string name =
          error.substr(at + inside.size(), sizeAt - at - inside.size());
      if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
      ending = inside + name + kSizePrefix;
      const std::string image = record.sourcePath + "/" + name;
      if (std::none_of(record.volumeImages.begin(), record.volumeImages.end(),
                       [&](const StampedImage& stamped) { return stamped.path == image; })) {
        return std::nullopt;
      }
    }
  }
  if (!stamp || at == std::string::npos || at == 0) return std::nullopt;
  std::string_view size = std::string_view(error).substr(at + ending.size());
  const auto sourceSize = TakeWhole(size);
  if (!sourceSize || !size.empty()) return std::nullopt;
  const std::string message = error.substr(0, at);
  return std::vector<std::string>{
      ImageHeaderLine(*stamp, record.index),
      EscapeLogText(message + ending + std::to_string(*sourceSize)), kSeparator};
}

// The PDF the record speaks of at `path`: a regular file of the recorded
// size and digest that ends as a PDF ends.
bool PdfThere(const ImageRecord& record, const std::string& path) {
  const std::optional<FileFacts> facts = ReadFileFacts(path);
  return facts && facts->size == record.pdfSize && facts->digest == record.pdfDigest &&
         facts->endsAsPdf;
}

bool RegularFileThere(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the files the record lists beside its PDF are still those it
// speaks of: each named as a text file of that PDF, a regular file there,
// of the size and digest recorded (any, when a later image replaced them).
bool SideOutputsHold(const ImageRecord& record, const std::string& pdfPath, bool replacedLater) {
  for (const SideOutput& side : record.sideOutputs) {
    bool named = false;
    for (const ocr::TextOutputKind kind : ocr::TextOutputKinds(ocr::kAllTextOutputs)) {
      named = named || side.path == ocr::TextOutputPath(pdfPath, kind);
    }
    if (!named || !RegularFileThere(side.path)) return false;
    if (replacedLater) continue;
    const std::optional<FileFacts> facts = ReadFileFacts(side.path);
    if (!facts || facts->size != side.size || facts->digest != side.digest) return false;
  }
  return true;
}

}  // namespace

std::optional<ImageRecord> RebuiltRecord(const ImageRecord& record) {
  if (!record.volumeImages.empty() && !(record.source == VolumeStamp(record.volumeImages))) {
    return std::nullopt;
  }
  const std::optional<std::vector<std::string>> lines =
      record.outcome == ImageOutcome::Failed ? RebuiltFailedLines(record)
                                             : RebuiltConvertedLines(record);
  if (!lines) return std::nullopt;
  ImageRecord rebuilt = record;
  rebuilt.lines = *lines;
  return rebuilt;
}

bool StampsTheImages(const ImageRecord& record, const std::vector<std::string>& volumeSources) {
  return std::equal(volumeSources.begin(), volumeSources.end(), record.volumeImages.begin(),
                    record.volumeImages.end(),
                    [](const std::string& path, const StampedImage& image) {
                      return path == image.path;
                    });
}

bool RecordedPdfHolds(const ImageRecord& record, const std::string& pdfPath, bool replacedLater) {
  if (record.outputPath != pdfPath) return false;
  if (record.outcome == ImageOutcome::Failed) return true;
  if (!SideOutputsHold(record, pdfPath, replacedLater)) return false;
  if (replacedLater) return RegularFileThere(pdfPath);
  return PdfThere(record, pdfPath);
}

std::optional<ImageRecord> EarlierResults::TakeOver(int index, const std::string& sourcePath,
                                                    const std::string& pdfPath,
                                                    bool replacedLater,
                                                    const std::vector<std::string>& volumeSources) {
  std::optional<ImageRecord> taken =
      Check(index, sourcePath, pdfPath, replacedLater, volumeSources);
  // An image converted again writes its PDF anew: a later image of the same
  // PDF cannot keep its earlier one.
  if (!taken) writtenAgain_.try_emplace(pdfPath, index);
  return taken;
}

std::optional<ImageRecord> EarlierResults::Check(int index, const std::string& sourcePath,
                                                 const std::string& pdfPath,
                                                 bool replacedLater,
                                                 const std::vector<std::string>& volumeSources) {
  auto it = records_.find(index);
  if (it == records_.end()) return std::nullopt;
  ImageRecord record = std::move(it->second);
  records_.erase(it);
  if (record.sourcePath != sourcePath) return std::nullopt;
  if (!StampsTheImages(record, volumeSources)) {
    redone_.unprovenRecords.push_back(sourcePath);
    return std::nullopt;
  }
  const bool changed =
      volumeSources.empty()
          ? !(StampOf(sourcePath) == record.source)
          : !(StampImages(volumeSources) == record.volumeImages);
  if (changed) {
    redone_.changedSources.push_back(sourcePath);
    return std::nullopt;
  }
  // A failure may have been passing (a full disk, a killed worker): only a
  // proven success is kept.
  if (record.outcome == ImageOutcome::Failed) {
    redone_.failedBefore.push_back(sourcePath);
    return std::nullopt;
  }
  std::optional<ImageRecord> rebuilt = RebuiltRecord(record);
  if (!rebuilt) {
    redone_.unprovenRecords.push_back(sourcePath);
    return std::nullopt;
  }
  const auto again = writtenAgain_.find(pdfPath);
  if ((again != writtenAgain_.end() && again->second < index) ||
      !RecordedPdfHolds(*rebuilt, pdfPath, replacedLater)) {
    redone_.missingPdfs.push_back(sourcePath);
    return std::nullopt;
  }
  ++taken_;
  return rebuilt;
}

namespace {

// A journal is written whole under a temporary name beside its own
// (path + ".XXXXXX") and then renamed; a run killed in between leaves that
// file. The run that holds the output folder now removes it.
void RemoveCutJournals(const std::string& path) {
  const std::filesystem::path journal(path);
  const std::string prefix = journal.filename().string() + ".";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(journal.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    ::unlink(it->path().c_str());
  }
}

}  // namespace

RunJournalSession::RunJournalSession(const std::string& path, JournalMode mode,
                                     JournalHeader header,
                                     const std::function<ConversionSettings()>& readSettings)
    : path_(path) {
  RemoveCutJournals(path);
  std::optional<JournalContents> left = ReadJournal(path);
  if (left && mode == JournalMode::Refuse) {
    throw JournalRefusal(ErrorKind::JournalLeft, kJournalLeft + path, path);
  }
  if (left && mode == JournalMode::Resume) {
    // The settings a resumed run would convert with, read once here.
    header.settings = FullSettingsText(readSettings());
    RefuseOtherRun(left->header, header, path);
    journal_ = std::make_unique<RunJournal>(path, *left);
    earlier_ = EarlierResults(std::move(left->records));
    return;
  }
  // A journal left by another run is of no use to this one; the new one is
  // written when the first image starts, with the settings read for it.
  if (left) (void)DeleteFileRetry(path, {.attempts = 1});
  newHeader_ = std::move(header);
}

RunJournalSession::~RunJournalSession() = default;

void RunJournalSession::ImageStarting(const ConversionSettings& settings) {
  if (journal_ || !newHeader_) return;
  newHeader_->settings = FullSettingsText(settings);
  journal_ = std::make_unique<RunJournal>(path_, *newHeader_);
  newHeader_.reset();
}

void RunJournalSession::Append(const ImageRecord& record) {
  if (journal_) journal_->Append(record);
}

std::string RunJournalSession::Close(bool interrupted) {
  if (!journal_) return "";
  std::string kept;
  if (interrupted) {
    kept = journal_->Path();
  } else {
    journal_->Remove();
  }
  journal_.reset();
  return kept;
}

}  // namespace pixdoc
