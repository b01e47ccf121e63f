/*
 * Reads, writes and compares a run's journal. The first constructor writes the eight header lines
 * in one go and then opens the file for appending. ReadJournal checks the first line's version,
 * parses the header and then the record lines, and sums the bytes of whole lines into intactBytes.
 * The second constructor hands that count to Open, which truncates any cut-short tail before
 * records are appended again. JournalDifferences compares a read header with the current run's.
 */
#include "src/run/run_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "src/run/record_fields.h"
#include "src/run/settings_record.h"
#include "src/store/sha256.h"
#include "src/util/log_text.h"
#include "src/util/regular_file.h"
#include "src/util/whole_file_write.h"

namespace pixdoc {
namespace {

constexpr const char* kMagic = "pixdoc-journal";
constexpr const char* kVersion = "2";
// Must match the lines HeaderText writes and ParseHeader reads; changing one means changing all
// three.
constexpr int kHeaderLines = 8;

std::string HeaderText(const JournalHeader& header) {
  return JoinFields({kMagic, kVersion}) + JoinFields({"program", header.program}) +
         JoinFields({"input", header.inputPath}) +
         JoinFields({"output", header.outputFolder}) +
         JoinFields({"single", header.single ? "1" : "0"}) +
         JoinFields({"masks", header.masks}) + JoinFields({"settings", header.settings}) +
         JoinFields({"images", std::to_string(header.imageCount), header.listDigest});
}

// The value of a header line "name<TAB>value..." (the fields after the name).
std::optional<std::vector<std::string>> HeaderValue(const std::string& line,
                                                    const std::string& name, size_t count) {
  // The exact count rejects missing and extra fields alike: "images<TAB>12<TAB>abc" with count 2
  // yields {"12", "abc"}.
  std::vector<std::string> fields = SplitFields(line);
  if (fields.size() != count + 1 || fields[0] != name) return std::nullopt;
  fields.erase(fields.begin());
  return fields;
}

bool ParseHeader(std::istream& in, JournalHeader& header, std::uint64_t& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (int i = 0; i < kHeaderLines; ++i) {
    // getline sets eof only when a line has no newline, so a header cut short is refused. Each
    // line adds its length plus one for the '\n', so the byte count ends right after the eighth
    // line.
    if (!std::getline(in, line) || in.eof()) return false;
    bytes += line.size() + 1;
    lines.push_back(line);
  }
  const auto magic = HeaderValue(lines[0], kMagic, 1);
  const auto program = HeaderValue(lines[1], "program", 1);
  const auto input = HeaderValue(lines[2], "input", 1);
  const auto output = HeaderValue(lines[3], "output", 1);
  const auto single = HeaderValue(lines[4], "single", 1);
  const auto masks = HeaderValue(lines[5], "masks", 1);
  const auto settings = HeaderValue(lines[6], "settings", 1);
  const auto images = HeaderValue(lines[7], "images", 2);
  if (!magic || (*magic)[0] != kVersion || !program || !input || !output || !single || !masks ||
      !settings || !images) {
    return false;
  }
  const auto count = FieldNumber((*images)[0]);
  // imageCount is an int, so numbers outside 0 to INT_MAX are refused rather than cut by the cast
  // below.
  if (!count || *count < 0 || *count > 0x7fffffff) return false;
  header = {.program = (*program)[0],
            .inputPath = (*input)[0],
            .outputFolder = (*output)[0],
            .single = (*single)[0] == "1",
            .masks = (*masks)[0],
            .settings = (*settings)[0],
            .imageCount = static_cast<int>(*count),
            .listDigest = (*images)[1]};
  return true;
}

// The format version of a journal's first line, when it is a journal's
// first line at all.
std::optional<std::string> JournalVersion(const std::string& text) {
  // Only the first line is read, so a journal of another version is recognized even when its other
  // lines do not parse here.
  const std::vector<std::string> fields = SplitFields(text.substr(0, text.find('\n')));
  if (fields.size() != 2 || fields[0] != kMagic) return std::nullopt;
  return fields[1];
}

}  // namespace

std::string ImageListDigest(const std::vector<std::string>& files) {
  Sha256 hash;
  // Hashing each name with its terminating NUL keeps the names apart: ["ab", "c"] and ["a", "bc"]
  // give different digests.
  for (const std::string& file : files) hash.Update(file.c_str(), file.size() + 1);
  return HexDigest(hash.Finish());
}

std::vector<std::string> JournalDifferences(const JournalHeader& journal,
                                            const JournalHeader& now) {
  std::vector<std::string> differences;
  auto compare = [&](const char* what, const std::string& before, const std::string& after) {
    if (before != after) differences.push_back(std::string(what) + before + "→" + after);
  };
  // Another program string is a difference only when OtherBuildReason gives a reason.
  if (journal.program != now.program) {
    if (const auto reason = OtherBuildReason("转换记录", journal.program, journal.settings)) {
      differences.push_back("程序:" + *reason);
    }
  }
  compare("输入:", journal.inputPath, now.inputPath);
  compare("输出目录:", journal.outputFolder, now.outputFolder);
  compare("转换方式:", journal.single ? "单个图像" : "批量转换", now.single ? "单个图像" : "批量转换");
  compare("图像类型:", journal.masks, now.masks);
  const auto before = ParseSettingsText(journal.settings);
  const auto after = ParseSettingsText(now.settings);
  // When both settings texts parse, they are compared setting by setting. Otherwise the two texts
  // are compared as a whole.
  if (before && after) {
    for (const std::string& change : SettingsChanges(*before, *after)) {
      differences.push_back("设置:" + change);
    }
  } else {
    compare("设置:", journal.settings, now.settings);
  }
  if (journal.imageCount != now.imageCount) {
    differences.push_back("图像列表:共" + std::to_string(journal.imageCount) + "个图像→共" +
                          std::to_string(now.imageCount) + "个图像");
  } else if (journal.listDigest != now.listDigest) {
    differences.push_back("图像列表:图像的名称或顺序已改变");
  }
  return differences;
}

std::optional<JournalContents> ReadJournal(const std::string& path) {
  RegularFileText file = ReadRegularFile(path, "转换记录文件");
  if (file.missing) return std::nullopt;
  if (!file.failure.empty()) throw Error(kJournalUnreadable + path + " " + file.failure);
  // Checked before parsing, so another version gets its own message instead of "not a journal".
  if (const auto version = JournalVersion(file.text); version && *version != kVersion) {
    throw Error(kJournalUnreadable + path + " " + kJournalOtherVersion + EscapeLogText(*version) +
                ",本程序的格式版本为" + kVersion + ",请用写它的程序继续转换,或把它移走或删除,再开始转换");
  }
  std::istringstream in(std::move(file.text));
  JournalContents contents;
  if (!ParseHeader(in, contents.header, contents.intactBytes)) {
    throw Error(kJournalUnreadable + path + " " + "不是转换记录文件");
  }
  std::string line;
  // A last line without its line end was cut short: it is not counted.
  while (std::getline(in, line) && !in.eof()) {
    if (std::optional<ImageRecord> record = ParseRecord(line)) {
      const int index = record->index;
      contents.records.insert_or_assign(index, std::move(*record));
    }
    contents.intactBytes += line.size() + 1;
  }
  return contents;
}

RunJournal::RunJournal(const std::string& path, const JournalHeader& header) : path_(path) {
  WriteWholeFile(path_, HeaderText(header), 0644, kJournalWriteFailed + path_ + " ");
  // keepBytes is the header's own length, so the truncation in Open cuts nothing from a journal
  // just written.
  Open(HeaderText(header).size());
}

RunJournal::RunJournal(const std::string& path, const JournalContents& contents) : path_(path) {
  Open(contents.intactBytes);
}

void RunJournal::Open(std::uint64_t keepBytes) {
  os::FileDescriptor fd = OpenRegularFileForWriting(path_, O_WRONLY | O_APPEND);
  if (!fd.IsOpen()) RaiseWriteFailure(errno);
  // With O_APPEND, writes after the truncation go to the new end, over the place where a cut-short
  // line was.
  if (::ftruncate(fd.Get(), static_cast<off_t>(keepBytes)) != 0) RaiseWriteFailure(errno);
  fd_ = std::move(fd);
}

void RunJournal::Append(const ImageRecord& record) {
  const std::string line = FormatRecord(record);
  std::string_view rest(line);
  while (!rest.empty()) {
    const ssize_t put = ::write(fd_.Get(), rest.data(), rest.size());
    if (put < 0 && errno == EINTR) continue;
    // A write that puts 0 bytes is raised as ENOSPC instead of looping forever.
    if (put <= 0) RaiseWriteFailure(put < 0 ? errno : ENOSPC);
    rest.remove_prefix(static_cast<size_t>(put));
  }
  // Each record reaches the disk before Append returns, so an image counted as finished stays
  // recorded after a power cut.
  if (::fdatasync(fd_.Get()) != 0) RaiseWriteFailure(errno);
}

void RunJournal::Remove() {
  // The descriptor is closed before the file is unlinked.
  fd_.Reset();
  ::unlink(path_.c_str());
}

void RunJournal::RaiseWriteFailure(int error) const {
  throw Error(kJournalWriteFailed + path_ + " " + std::strerror(error));
}

}  // namespace pixdoc
