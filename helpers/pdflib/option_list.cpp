/*
 * Parses a text option list into a key-to-value map, checking each key against the options a call
 * accepts, and turns option values into numbers. Tokens splits the text into words, "=" marks and
 * the contents of braced groups. ParseOptions walks those tokens and lowercases each key.
 * OptionNumber checks a value later. Every error raises Failure.
 */
#include "helpers/pdflib/option_list.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "helpers/pdflib/pdf_failure.h"

namespace pdflib {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits at blanks and "=", keeping {braced groups} as one token.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == '=') {
      out.emplace_back("=");
      ++i;
      continue;
    }
    if (text[i] == '{') {
      // Depth counts nested braces, so "{a {b}}" becomes the single token "a {b}", with only the
      // outer pair removed.
      int depth = 0;
      size_t j = i;
      for (; j < text.size(); ++j) {
        if (text[j] == '{') ++depth;
        if (text[j] == '}' && --depth == 0) break;
      }
      if (j >= text.size()) throw Failure("Unbalanced braces in option list '" + text + "'");
      out.push_back(text.substr(i + 1, j - i - 1));
      i = j + 1;
      continue;
    }
    size_t j = i;
    while (j < text.size() && !IsBlank(text[j]) && text[j] != '=' && text[j] != '{') ++j;
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

std::map<std::string, std::string> ParseOptions(const char* optlist,
                                                const AcceptedOptions& accepted) {
  std::map<std::string, std::string> options;
  // A null list gives an empty map rather than an error.
  if (optlist == nullptr) return options;
  const std::string text = optlist;
  const std::vector<std::string> tokens = Tokens(text);
  for (size_t i = 0; i < tokens.size();) {
    const std::string key = Lower(tokens[i]);
    if (key == "=") throw Failure("Option list '" + text + "' has '=' without an option name");
    // Looks ahead one token: "dpi=300" and "dpi 300" both give dpi -> 300.
    const bool hasEquals = i + 1 < tokens.size() && tokens[i + 1] == "=";
    if (accepted.flags.count(key) != 0) {
      if (hasEquals) {
        if (i + 2 >= tokens.size()) throw Failure("Option '" + key + "' has no value");
        const std::string value = Lower(tokens[i + 2]);
        if (value != "true" && value != "false") {
          throw Failure("Option '" + key + "' takes true or false, not '" + tokens[i + 2] + "'");
        }
        // A key given twice keeps its last value.
        options[key] = value;
        i += 3;
      } else {
        // A bare flag such as "adjustpage" means true and takes no value token.
        options[key] = "true";
        i += 1;
      }
    } else if (accepted.values.count(key) != 0) {
      const size_t at = hasEquals ? i + 2 : i + 1;
      if (at >= tokens.size() || tokens[at] == "=") {
        throw Failure("Option '" + key + "' has no value");
      }
      // Unlike keys and true/false values, a value is kept with its letter case as written.
      options[key] = tokens[at];
      i = at + 1;
    } else {
      throw Failure("Unknown option '" + tokens[i] + "' in option list '" + text + "'");
    }
  }
  return options;
}

double OptionNumber(const std::string& key, const std::string& value) {
  // strtod reports overflow only through errno, so it must be cleared first.
  errno = 0;
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  // Rejects trailing text ("300dpi"), an empty value, and infinities or NaN.
  if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(number)) {
    throw Failure("Option '" + key + "' needs a number, not '" + value + "'");
  }
  return number;
}

}  // namespace pdflib
