// The description of pixdoc-cli that both --help and the manual page print:
// one text, so the two cannot say different things. The options themselves
// come from the option table (accepted_options.h).
#pragma once

#include <span>
#include <string_view>

#include "cli/accepted_options.h"

namespace pixdoc::cli {

// "turn scanned images into PDF files, one PDF per image".
std::string_view CommandSummary();

// The forms of the command, without the program name:
// "convert INPUT OUTPUT_FOLDER [options]", ...
std::span<const std::string_view> UsageForms();

// What the command does, paragraph by paragraph; lines split by "\n".
std::span<const std::string_view> DescriptionParagraphs();

// The closing notes printed after the options; lines split by "\n".
std::span<const std::string_view> ClosingParagraphs();

struct OptionHeading {
  OptionSection section;
  std::string_view heading;  // "Compression"
};
// The option sections in the order they are listed.
std::span<const OptionHeading> OptionHeadings();

struct ExitStatusEntry {
  int status;
  std::string_view meaning;  // lines split by "\n"
};
// Every exit status of pixdoc-cli.
std::span<const ExitStatusEntry> ExitStatuses();

}  // namespace pixdoc::cli
