// Whole files in and out, for fixtures and for reading back what a program
// wrote. A file that cannot be read reads as empty: the test compares it
// with what it expected and says what it found.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pixdoc::testing {

[[nodiscard]] std::string ReadFile(const std::filesystem::path& path);
// The same bytes as ReadFile, for comparing with byte vectors.
[[nodiscard]] std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// Replaces the file with `bytes`, creating the folders above it; throws
// when it cannot be written whole.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The non-empty lines of a text (as a text extractor prints a page), each
// without its leading and trailing blanks, form feeds and CR.
[[nodiscard]] std::vector<std::string> NonEmptyLines(const std::string& text);

}  // namespace pixdoc::testing
