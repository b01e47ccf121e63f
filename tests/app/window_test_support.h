// Helpers shared by the window tests.
#pragma once

#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::testing {

// Replaces the message box with a recorder (text, caption).
void RecordMessages();
struct ShownMessage {
  std::string text;
  std::string caption;
};
std::vector<ShownMessage>& ShownMessages();

std::vector<std::string> SplitLines(const std::string& text);

}  // namespace pixdoc::testing
