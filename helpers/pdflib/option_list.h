// Option lists as the C interface receives them: "adjustpage dpi=300
// fitmethod=meet". Keys are checked against what each call understands, so
// a mistyped option is an error rather than silently ignored.
#pragma once

#include <map>
#include <set>
#include <string>

namespace pdflib {

struct AcceptedOptions {
  std::set<std::string> flags;   // options that stand alone (true) or take true/false
  std::set<std::string> values;  // options that take a value
};

// key -> value ("true" for a bare flag); raises Failure naming the problem.
std::map<std::string, std::string> ParseOptions(const char* optlist,
                                                const AcceptedOptions& accepted);

// A number, or Failure naming the option.
double OptionNumber(const std::string& key, const std::string& value);

}  // namespace pdflib
