// The PDF of one conversion appears under its final name only complete, and
// the verdict measures exactly the file this conversion wrote.
//
// The document is written to a hidden name of its own in the output folder
// ("." + name + ".part-" + six random characters, reserved with mkstemp).
// Once the library has ended the document there, the file is measured
// through its own descriptor and renamed over the final name: the size the
// verdict takes is that of the file that now carries the name, whatever
// another process does with the final name before or after. An earlier PDF
// stays untouched until that rename; a conversion that fails or never
// publishes removes the hidden file.
#pragma once

#include <cstdint>
#include <string>

namespace pixdoc {

class StagedOutput {
 public:
  // The output's folder must exist. Raises "PDF文件保存失败!" + finalPath +
  // " " + the system's reason when the hidden file cannot be made there, or
  // when an earlier file of the final name may not be written (it keeps that
  // protection although the rename would only need the folder).
  // `failure` takes the place of "PDF文件保存失败!" in every message, for
  // files other than the PDF.
  explicit StagedOutput(std::string finalPath, std::string failure = "PDF文件保存失败!");
  // Removes the hidden file unless it was published.
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Where the document is to be written.
  [[nodiscard]] const std::string& Path() const { return staged_; }

  // Renames the written file over the final name and returns its size in
  // bytes. Raises "PDF文件保存失败!" + finalPath + " " + the system's reason
  // when it cannot be measured or renamed, and "转换已结束,PDF文件未保存!" +
  // finalPath when the process this one converts for has ended
  // (RequesterAlive); the hidden file is then removed and an earlier PDF
  // stays.
  [[nodiscard]] std::uint64_t Publish();

 private:
  std::string final_;
  std::string failure_;
  std::string staged_;
  bool published_ = false;
};

// Removes the hidden files that conversions of finalPath killed before they
// could clean up (SIGKILL, a power cut) left in its folder: exactly the names
// a StagedOutput of finalPath makes, and only regular files. Only the run
// that holds the output folder's lock may call it, since a living
// conversion's hidden file has the same form. Errors are ignored.
void RemoveStagedLeftovers(const std::string& finalPath);

}  // namespace pixdoc
