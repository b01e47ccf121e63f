// The bash completion of pixdoc-cli, made from the option table: the
// commands, every option name, the folders after an option that takes one,
// the language codes after --ocr-lang, and file names elsewhere.
#pragma once

#include <string>

namespace pixdoc::cli {

// A bash script that defines _pixdoc_cli and registers it for pixdoc-cli.
[[nodiscard]] std::string BashCompletion();

}  // namespace pixdoc::cli
