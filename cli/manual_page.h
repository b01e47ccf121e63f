// The manual pages, in roff (man(7) macros), made from the same description
// and option table as --help, so the page and the help cannot differ.
#pragma once

#include <string>
#include <string_view>

namespace pixdoc::cli {

// pixdoc-cli(1): name, synopsis, description, every option of the table,
// exit status, files, environment and examples.
[[nodiscard]] std::string CliManualPage();

// pixdoc(1): the desktop window, pointing at pixdoc-cli(1) for the rest.
[[nodiscard]] std::string WindowManualPage();

// Text as roff prints it literally: "\" and "-" escaped, every character
// beyond ASCII written as \[uXXXX] so the page reads the same whatever
// encoding the formatter assumes, and a line that begins with "." or "'"
// guarded so it is not taken for a request.
[[nodiscard]] std::string RoffText(std::string_view text);

}  // namespace pixdoc::cli
