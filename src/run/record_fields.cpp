/*
 * Joins escaped fields into one TAB-separated line and splits such a line back, with a strict
 * decimal reader for number fields.
 */
#include "src/run/record_fields.h"

#include <charconv>

#include "src/util/log_text.h"

namespace pixdoc {

std::string JoinFields(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += EscapeLogText(fields[i]);
  }
  line += '\n';
  return line;
}

std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    // With no TAB left, tab is npos and substr takes the rest; an empty line gives one empty
    // field, a trailing TAB an empty last one.
    fields.push_back(UnescapeLogText(line.substr(start, tab - start)));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

std::optional<long long> FieldNumber(std::string_view field) {
  long long value = 0;
  const char* end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, value);
  // A leading minus reads, but "+3" or "3 " does not.
  if (field.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace pixdoc
