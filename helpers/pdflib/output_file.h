// Where a PDF is written so that it appears under its name only when it is
// complete. A regular file (or a name not taken yet) is written under a
// hidden temporary name in the same folder, created exclusively, and
// renamed over the final name once it is complete and on disk; until then
// an earlier file of that name is untouched, and a document that is given
// up leaves nothing. A device or pipe (/dev/stdout) is written directly and
// never removed.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace pdflib {

class OutputFile {
 public:
  explicit OutputFile(const std::string& path);  // raises Failure
  ~OutputFile();                                  // discards an uncommitted file
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* Stream() const { return file_; }
  const std::string& Path() const { return path_; }  // the final name

  // Flushes, syncs and closes the file and gives it its final name; on
  // failure the temporary file is removed and Failure raised.
  void Commit();
  // Closes and removes the temporary file; the final name is not touched.
  void Discard() noexcept;

  // True when `file` is the file being written or the file under the final
  // name (links of any kind lead to the same device and inode).
  [[nodiscard]] bool IsOutput(const struct stat& file) const;

 private:
  void OpenTemporary();

  std::string path_;
  std::string temporary_;  // empty when writing directly
  std::FILE* file_ = nullptr;
  dev_t device_ = 0;  // of the file being written
  ino_t inode_ = 0;
};

}  // namespace pdflib
