#include "tests/ocr/standin_helper_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "src/ocr/helper/kept_helper.h"
#include "src/ocr/helper/ocr_environment_check.h"
#include "src/ocr/helper/ocr_work_folder.h"
#include "src/util/run_temp_folder.h"
#include "src/util/temp_files.h"
#include "tests/support/file_contents.h"

namespace pixdoc::testing {

namespace fs = std::filesystem;

void StandinHelperTest::SetUp() {
  SetTempFolder(scratch_.Path() + "temp/");
  ::setenv("PIXDOC_STANDIN_LOG", scratch_.File("starts.log").c_str(), 1);
  ::setenv("PIXDOC_STANDIN_SCRIPT", scratch_.File("script.txt").c_str(), 1);
  ::unsetenv("PIXDOC_STANDIN_COPY");
  ::unsetenv("PIXDOC_STANDIN_HANG");
  ::unsetenv("PIXDOC_STANDIN_PIDS");
  ocr::ForgetOcrEnvironmentCheck();
}

void StandinHelperTest::TearDown() {
  // The helper kept for this test's pages reads this test's script.
  ocr::ReleaseKeptHelper();
  ::unsetenv("PIXDOC_STANDIN_LOG");
  ::unsetenv("PIXDOC_STANDIN_SCRIPT");
  ::unsetenv("PIXDOC_STANDIN_COPY");
  ocr::ForgetOcrEnvironmentCheck();
  SetTempFolder("");
}

std::string StandinHelperTest::InstallHelper(const std::string& name) const {
  fs::create_directories(Folder());
  const std::string path = Folder() + name;
  fs::copy_file(PIXDOC_TEST_STANDIN_HELPER, path, fs::copy_options::overwrite_existing);
  return path;
}

void StandinHelperTest::Script(const std::vector<std::string>& answers) const {
  std::string text;
  // One answer per line, in the order the starts will consume them.
  for (const std::string& answer : answers) text += answer + "\n";
  WriteFile(scratch_.File("script.txt"), text);
}

std::vector<HelperStart> StandinHelperTest::Starts() const {
  std::vector<HelperStart> starts;
  std::istringstream log(ReadFile(scratch_.File("starts.log")));
  std::string line;
  while (std::getline(log, line)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    // getline drops a trailing empty field, so "prog\tenv\t" would lose its empty argument;
    // appending one gives args {""}.
    if (line.ends_with('\t')) fields.emplace_back();
    HelperStart start;
    if (fields.size() > 0) start.program = fields[0];
    if (fields.size() > 1) start.environment = fields[1];
    // Every field after program and environment is an argument, in order.
    if (fields.size() > 2) start.args.assign(fields.begin() + 2, fields.end());
    starts.push_back(start);
  }
  return starts;
}

std::vector<std::string> StandinHelperTest::WorkFolderLeftovers() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(ocr::OcrWorkFolder())) {
    const std::string name = entry.path().filename().string();
    // The owner file is always present, so only other entries count as leftovers.
    if (name != kRunOwnerFileName) names.push_back(name);
  }
  return names;
}

}  // namespace pixdoc::testing
