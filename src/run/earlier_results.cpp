#include "src/run/earlier_results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "src/ocr/text_outputs.h"
#include "src/run/record_fields.h"
#include "src/run/settings_record.h"
#include "src/util/disk.h"
#include "src/util/file_descriptor.h"

namespace pixdoc {

void RefuseOtherRun(const JournalHeader& left, const JournalHeader& now, const std::string& path) {
  const std::vector<std::string> differences = JournalDifferences(left, now);
  if (differences.empty()) return;
  std::string message = kJournalMismatch;
  for (size_t i = 0; i < differences.size(); ++i) message += (i == 0 ? "" : ";") + differences[i];
  throw JournalRefusal(JournalRefusal::Kind::Changed, message, path);
}

namespace {

// The last lines of a converted image's log: "转换后:" + the PDF,
// " 大小:" + its size, the verdict, the separator.
constexpr size_t kResultLines = 4;
constexpr const char* kPdfSizePrefix = " 大小:";
constexpr const char* kSeparator = "----------";
constexpr size_t kTrailerWindow = 1024;

const char* VerdictLine(ImageOutcome outcome) {
  return outcome == ImageOutcome::Qualified ? "处理结果:合格" : "处理结果:不合格";
}

// The PDF size a converted image's log lines give.
std::optional<std::uint64_t> RecordedPdfSize(const ImageRecord& record) {
  const std::vector<std::string>& lines = record.lines;
  if (lines.size() < kResultLines) return std::nullopt;
  const size_t n = lines.size();
  if (lines[n - 1] != kSeparator || lines[n - 2] != VerdictLine(record.outcome) ||
      !lines[n - 4].starts_with("转换后:") || !lines[n - 3].starts_with(kPdfSizePrefix)) {
    return std::nullopt;
  }
  const std::optional<long long> size =
      FieldNumber(std::string_view(lines[n - 3]).substr(std::strlen(kPdfSizePrefix)));
  if (!size || *size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*size);
}

// A regular file of `size` bytes at `path` (no link followed), ending the
// way a PDF ends.
bool PdfThere(const std::string& path, std::uint64_t size) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) != size) {
    return false;
  }
  if (size == 0) return true;
  const size_t window = static_cast<size_t>(std::min<std::uint64_t>(size, kTrailerWindow));
  std::string tail(window, '\0');
  const ssize_t got =
      ::pread(fd.Get(), tail.data(), window, static_cast<off_t>(size - window));
  return got == static_cast<ssize_t>(window) && tail.find("%%EOF") != std::string::npos;
}

bool RegularFileThere(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the files the record lists beside its PDF are still those it
// speaks of: each named as a text file of that PDF, a regular file there,
// of the size recorded (any size when a later image replaced them).
bool SideOutputsHold(const ImageRecord& record, const std::string& pdfPath, bool replacedLater) {
  for (const SideOutput& side : record.sideOutputs) {
    bool named = false;
    for (const ocr::TextOutputKind kind : ocr::TextOutputKinds(ocr::kAllTextOutputs)) {
      named = named || side.path == ocr::TextOutputPath(pdfPath, kind);
    }
    struct stat info {};
    if (!named || ::lstat(side.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (!replacedLater && static_cast<std::uint64_t>(info.st_size) != side.size) return false;
  }
  return true;
}

}  // namespace

bool RecordedPdfHolds(const ImageRecord& record, const std::string& pdfPath, bool replacedLater) {
  if (record.outputPath != pdfPath) return false;
  if (record.outcome == ImageOutcome::Failed) return true;
  if (!SideOutputsHold(record, pdfPath, replacedLater)) return false;
  if (replacedLater) return RegularFileThere(pdfPath);
  const std::optional<std::uint64_t> size = RecordedPdfSize(record);
  return size && PdfThere(pdfPath, *size);
}

std::optional<ImageRecord> EarlierResults::TakeOver(int index, const std::string& sourcePath,
                                                    const std::string& pdfPath,
                                                    bool replacedLater) {
  auto it = records_.find(index);
  if (it == records_.end()) return std::nullopt;
  ImageRecord record = std::move(it->second);
  records_.erase(it);
  if (record.sourcePath != sourcePath) return std::nullopt;
  if (!(StampOf(sourcePath) == record.source)) {
    changed_.push_back(sourcePath);
    return std::nullopt;
  }
  if (!RecordedPdfHolds(record, pdfPath, replacedLater)) {
    missingPdfs_.push_back(sourcePath);
    return std::nullopt;
  }
  ++taken_;
  return record;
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
    throw JournalRefusal(JournalRefusal::Kind::Left, kJournalLeft + path, path);
  }
  if (left && mode == JournalMode::Resume) {
    // The settings a resumed run would convert with, read once here.
    header.settings = SettingsText(readSettings());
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
  newHeader_->settings = SettingsText(settings);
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

ShardRecords OpenShardRecords(const std::string& path, const JournalHeader& header) {
  std::optional<JournalContents> left = ReadJournal(path);
  if (!left) return {std::make_unique<RunJournal>(path, header), EarlierResults()};
  RefuseOtherRun(left->header, header, path);
  return {std::make_unique<RunJournal>(path, *left), EarlierResults(std::move(left->records))};
}

std::map<int, ImageRecord> CollectShardRecords(const RunPlan& plan, const std::string& runFolder) {
  const std::set<int> replacedLater = ImagesReplacedLater(plan);
  std::map<int, ImageRecord> records;
  for (size_t shard = 0; shard < plan.shards.size(); ++shard) {
    std::optional<JournalContents> contents =
        ReadJournal(ShardRecordPath(runFolder, static_cast<int>(shard)));
    if (!contents || !JournalDifferences(contents->header, plan.header).empty()) continue;
    const ShardRange& range = plan.shards[shard];
    for (auto& [index, record] : contents->records) {
      if (index < range.first || index > range.last ||
          index > static_cast<int>(plan.images.size())) {
        continue;
      }
      const PlannedImage& image = plan.images[static_cast<size_t>(index - 1)];
      if (record.sourcePath != image.sourcePath ||
          !RecordedPdfHolds(record, image.outputPath, replacedLater.count(index) != 0)) {
        continue;
      }
      records.insert_or_assign(index, std::move(record));
    }
  }
  return records;
}

}  // namespace pixdoc
