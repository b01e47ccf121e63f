// The line form shared by the worker pipes and the run journal: one message
// per line, fields separated by TAB, each field in the form of EscapeLogText
// (util/log_text.h). An escaped field holds no TAB and no line break, so any
// text, a file name with line breaks included, survives a round trip.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pixdoc {

// The fields joined into one line, ended by "\n".
[[nodiscard]] std::string JoinFields(const std::vector<std::string>& fields);

// The fields of one line (without its "\n").
[[nodiscard]] std::vector<std::string> SplitFields(std::string_view line);

// A decimal number that fills the whole field; nothing otherwise.
[[nodiscard]] std::optional<long long> FieldNumber(std::string_view field);

}  // namespace pixdoc
