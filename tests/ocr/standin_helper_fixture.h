// A test's own copy of the stand-in OCR helper (standin_helper.cpp), its
// script and the record of its starts, and a temporary folder of the
// test's own, so the runner's work folder is inside the test's scratch
// folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace pixdoc::testing {

struct HelperStart {
  std::string program;
  std::string environment;  // "OMP_THREAD_LIMIT=" + the value the helper saw
  std::vector<std::string> args;
};

class StandinHelperTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Copies the stand-in into Folder() as `name` and returns its path.
  std::string InstallHelper(const std::string& name = "qhocr") const;
  // The folder the helpers are installed in, ending with "/".
  std::string Folder() const { return scratch_.Path() + "helper/"; }
  // The answers of the helper's starts, in order (see standin_helper.cpp).
  void Script(const std::vector<std::string>& answers) const;
  // Every start so far.
  [[nodiscard]] std::vector<HelperStart> Starts() const;
  // What the work folder holds apart from its owner file.
  [[nodiscard]] std::vector<std::string> WorkFolderLeftovers() const;

  const ScratchFolder& Scratch() const { return scratch_; }

 private:
  ScratchFolder scratch_;
};

}  // namespace pixdoc::testing
