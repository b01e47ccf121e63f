/*
 * Builds the --help text by walking the shared tables of help_sections.h in a fixed order:
 * summary, usage forms, description, option sections, closing notes, then exit statuses. Options
 * come from the option table, filtered by section and rendered by OptionHelp.
 */
#include <string>
#include <string_view>

#include "cli/accepted_options.h"
#include "cli/command_line.h"
#include "cli/help_sections.h"
#include "pixdoc_version.h"

namespace pixdoc::cli {
namespace {

// Continuation lines of an exit status line up under its meaning.
constexpr std::string_view kStatusIndent = "      ";

// Appends the indent after every newline, so the continuation lines of a multi-line text line up.
// The first line gets no indent, because the caller has already placed it.
std::string Indented(std::string_view text, std::string_view indent) {
  std::string result;
  for (const char c : text) {
    result += c;
    if (c == '\n') result += indent;
  }
  return result;
}

std::string OptionSectionText(const OptionHeading& heading) {
  std::string text = "\n" + std::string(heading.heading) + ":\n";
  for (const AcceptedOption& option : AcceptedOptions()) {
    if (option.section == heading.section) text += OptionHelp(option);
  }
  return text;
}

std::string ExitStatusText() {
  std::string text = "\nExit status:\n";
  for (const ExitStatusEntry& entry : ExitStatuses()) {
    std::string number = std::to_string(entry.status);
    // Pads the number to four characters; with the two leading spaces it fills six columns, the
    // width of kStatusIndent. Status 64 thus becomes "  64  " followed by its meaning, and its
    // continuation lines start at that same column.
    number.resize(kStatusIndent.size() - 2, ' ');
    text += "  " + number + Indented(entry.meaning, kStatusIndent) + "\n";
  }
  return text;
}

}  // namespace

std::string HelpText() {
  std::string text = "pixdoc-cli - " + std::string(CommandSummary()) + "\n\nUsage:\n";
  for (const std::string_view form : UsageForms()) text += "  pixdoc-cli " + std::string(form) + "\n";
  for (const std::string_view paragraph : DescriptionParagraphs()) {
    text += "\n" + std::string(paragraph) + "\n";
  }
  for (const OptionHeading& heading : OptionHeadings()) text += OptionSectionText(heading);
  for (const std::string_view paragraph : ClosingParagraphs()) {
    text += "\n" + std::string(paragraph) + "\n";
  }
  return text + ExitStatusText();
}

std::string VersionText() { return std::string("pixdoc-cli ") + kPixdocVersion + "\n"; }

}  // namespace pixdoc::cli
