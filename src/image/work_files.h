// The temporary files of one conversion: one base name in the temporary
// folder plus an extension per format. They are overwritten frame by frame
// and removed when the conversion ends, however it ends.
#pragma once

#include <set>
#include <string>

namespace pixdoc {

class WorkFiles {
 public:
  // Picks a base in the temporary folder that no file uses yet.
  WorkFiles();
  // Removes every file handed out (and the BMP intermediate). A file that
  // cannot be removed stays and is ignored: the next conversion's files
  // have names of their own.
  ~WorkFiles();
  WorkFiles(const WorkFiles&) = delete;
  WorkFiles& operator=(const WorkFiles&) = delete;

  // base + extension, remembered for removal.
  std::string File(const std::string& extension);

  // The BMP handed to the JBIG2 encoder; its own step removes it after each
  // page, this owner only after a failure that left it.
  std::string Bmp() const { return base_ + ".bmp"; }

 private:
  std::string base_;
  std::set<std::string> written_;
};

}  // namespace pixdoc
