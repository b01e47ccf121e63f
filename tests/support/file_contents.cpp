/*
 * Reads and writes whole files as raw bytes for tests, and splits text into trimmed non-empty
 * lines. ReadFile is the one reader and ReadBytes copies its result into a byte vector. WriteBytes
 * reinterprets its vector and goes through WriteFile, so both writers create parent folders and
 * throw on a failed write.
 */
#include "tests/support/file_contents.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace pixdoc::testing {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open gives begin equal to end, so a missing or unreadable file reads
  // as an empty string rather than throwing.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  const std::string bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check means a failure while flushing the buffered bytes also sets the fail
  // state and is reported.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::string> NonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // On an all-blank line find_first_not_of gives npos and erase(0, npos) empties it, so the line
    // is dropped below.
    line.erase(0, line.find_first_not_of(" \t\f"));
    // A lone "\r" survives the line above; here find_last_not_of gives npos, npos + 1 wraps to 0,
    // and the whole line is erased.
    line.erase(line.find_last_not_of(" \t\f\r") + 1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace pixdoc::testing
