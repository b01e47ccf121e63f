/*
 * Records message-box calls into one process-wide list instead of showing them, and splits text
 * into lines so the window tests can compare output line by line.
 */
#include "tests/app/window_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "src/util/message_box.h"

namespace pixdoc::testing {

std::vector<ShownMessage>& ShownMessages() {
  static std::vector<ShownMessage> messages;
  return messages;
}

void RecordMessages() {
  SetMessageSink([](const std::string& text, const std::string& caption) {
    ShownMessages().push_back({text, caption});
    return 1;
  });
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // Drops one trailing carriage return so text with CRLF endings compares like LF text; a final
    // newline adds no empty line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace pixdoc::testing
