// The journal of a run: the records of its finished images, kept in the
// output folder beside the run lock, so a run that was stopped (Ctrl-C, a
// killed process, a power cut) can be resumed without losing or redoing
// finished work.
//
// ".pixdoc-journal" is a text file of lines made of fields
// (record_fields.h). Its header names the program that wrote it (version
// and build, program_build.h) and fixes the run (input, output folder,
// single image or folder, mask list, every setting, defaults included, and
// the number and digest of the image list in its order); one record line (image_record.h) follows per
// finished image, appended and flushed to the disk after the image's PDF
// has its final name. Records are appended in the order images finish; for
// an image recorded more than once the last record counts. A line cut short
// by a crash is ignored and cut away before the next append. A run that
// ends removes its journal, so a finished output tree holds only the PDFs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/file_descriptor.h"
#include "src/run/image_record.h"
#include "src/run/program_build.h"
#include "src/util/error.h"

namespace pixdoc {

inline constexpr const char* kJournalName = ".pixdoc-journal";

// Messages (each followed by what it concerns).
inline constexpr const char* kJournalLeft = "输出目录中有中断的转换留下的记录!";
inline constexpr const char* kJournalMismatch = "本次转换与中断的转换不同,不能继续!";
inline constexpr const char* kJournalUnreadable = "转换记录无法读取!";
inline constexpr const char* kJournalWriteFailed = "转换记录写入失败!";
// The reason for a journal of another format version, before its version.
inline constexpr const char* kJournalOtherVersion = "是另一个格式版本的转换记录文件:格式版本";

// A run refused because of a journal (kind JournalLeft or JournalChanged);
// it names the journal, so the front end may say how to go on.
class JournalRefusal : public Error {
 public:
  JournalRefusal(ErrorKind kind, const std::string& message, std::string path)
      : Error(message, kind), path_(std::move(path)) {}
  [[nodiscard]] const std::string& JournalPath() const { return path_; }

 private:
  std::string path_;
};

struct JournalHeader {
  std::string program = ProgramBuild();  // the program that wrote it
  std::string inputPath;
  std::string outputFolder;
  bool single = false;
  std::string masks;
  std::string settings;  // FullSettingsText
  int imageCount = 0;
  std::string listDigest;  // ImageListDigest
};

// SHA-256 (hex) over the image list in its order.
[[nodiscard]] std::string ImageListDigest(const std::vector<std::string>& files);

// How `now` differs from the journal's run, one text per difference (the
// program, when the journal's was another build and its settings do not
// prove the same effective settings: OtherBuildReason; input, output
// folder, kind of run, masks, each setting, the image list); empty when it
// is the same run.
[[nodiscard]] std::vector<std::string> JournalDifferences(const JournalHeader& journal,
                                                          const JournalHeader& now);

struct JournalContents {
  JournalHeader header;
  std::map<int, ImageRecord> records;  // by image index, the last record of each
  std::uint64_t intactBytes = 0;       // up to the end of the last whole line
};

// Nothing when there is no journal at `path`. Raises kJournalUnreadable +
// path + the reason when it cannot be read or its header is not a journal's
// (kJournalOtherVersion for the journal of another format version);
// for an entry that is no file (a folder, a link, a pipe) the reason says
// what it is and that it must be moved away.
[[nodiscard]] std::optional<JournalContents> ReadJournal(const std::string& path);

// The journal a run appends to.
class RunJournal {
 public:
  // A new journal with this header, replacing any other at `path`; raises
  // kJournalWriteFailed + path + the reason.
  RunJournal(const std::string& path, const JournalHeader& header);
  // Continues the journal read as `contents`: what follows its last whole
  // line is cut away. Raises kJournalWriteFailed + path + the reason.
  RunJournal(const std::string& path, const JournalContents& contents);
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // Appends the record and flushes it to the disk; raises
  // kJournalWriteFailed + path + the reason.
  void Append(const ImageRecord& record);
  // The run is over: the journal goes.
  void Remove();

  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  void Open(std::uint64_t keepBytes);
  [[noreturn]] void RaiseWriteFailure(int error) const;

  std::string path_;
  os::FileDescriptor fd_;
};

}  // namespace pixdoc
