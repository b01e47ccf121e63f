// The manual page says what --help says: every option of the table, with the
// same text, and it renders without a formatter warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/accepted_options.h"
#include "cli/command_line.h"
#include "cli/help_sections.h"
#include "cli/manual_page.h"
#include "pixdoc_version.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"

namespace pixdoc::cli {
namespace {

using testing::RunTool;

const std::string kDocs = std::string(PIXDOC_DOCS_DIR) + "/";

std::vector<std::string_view> NamesOf(const AcceptedOption& option) {
  std::vector<std::string_view> names{option.name};
  if (!option.shortName.empty()) names.push_back(option.shortName);
  if (!option.alias.empty()) names.push_back(option.alias);
  return names;
}

TEST(ManualPage, ListsEveryOptionOfTheTableWithItsHelpText) {
  const std::string page = CliManualPage();
  const std::string help = HelpText();
  for (const AcceptedOption& option : AcceptedOptions()) {
    for (const std::string_view name : NamesOf(option)) {
      SCOPED_TRACE(std::string(name));
      EXPECT_NE(page.find("\\fB" + RoffText(name) + "\\fR"), std::string::npos);
      EXPECT_NE(help.find(std::string(name)), std::string::npos);
    }
    EXPECT_NE(page.find(RoffText(OptionDescription(option))), std::string::npos) << option.name;
  }
  for (const ExitStatusEntry& entry : ExitStatuses()) {
    EXPECT_NE(page.find(".B " + std::to_string(entry.status) + "\n" + RoffText(entry.meaning)),
              std::string::npos);
  }
  for (const char* heading : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS",
                              ".SH EXIT STATUS", ".SH FILES", ".SH ENVIRONMENT", ".SH EXAMPLES"}) {
    EXPECT_NE(page.find(heading), std::string::npos) << heading;
  }
  for (const char* variable : {"QHSOFT_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "PIXDOC_JBIG2",
                               "PIXDOC_RUN_ID", "TMPDIR"}) {
    EXPECT_NE(page.find("\\fB" + RoffText(variable) + "\\fR"), std::string::npos) << variable;
  }
  EXPECT_NE(page.find("\"pixdoc " + std::string(kPixdocVersion) + "\""), std::string::npos);
}

// Roff would take a leading "." for a request and "\" for an escape; text
// beyond ASCII is spelled out so the page reads the same in any locale.
TEST(ManualPage, RoffTextKeepsTextLiteral) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"--masks", "\\-\\-masks"},
      {"a\\b", "a\\eb"},
      {".pixdoc-journal\n'quoted", "\\&.pixdoc\\-journal\n\\&'quoted"},
      {"日志", "\\[u65E5]\\[u5FD7]"},
      {"in .x", "in .x"},
  };
  for (const auto& [text, roff] : cases) EXPECT_EQ(RoffText(text), roff) << text;
}

// The pages the build made are the current ones, and both formatters that
// read them (groff as man runs it, and man itself as lintian runs it) warn
// about nothing.
TEST(ManualPage, BuiltPagesRenderWithoutWarnings) {
  PIXDOC_REQUIRE_TOOLS("groff", "man");
  EXPECT_EQ(testing::ReadFile(kDocs + "pixdoc-cli.1"), CliManualPage());
  EXPECT_EQ(testing::ReadFile(kDocs + "pixdoc.1"), WindowManualPage());
  for (const char* name : {"pixdoc-cli.1", "pixdoc.1"}) {
    SCOPED_TRACE(name);
    const std::string path = kDocs + name;
    const auto groff = RunTool({"groff", "-man", "-Tutf8", "-ww", path});
    EXPECT_EQ(groff.status, 0);
    EXPECT_EQ(groff.err, "");
    EXPECT_NE(groff.out.find(name == std::string("pixdoc.1") ? "青禾pixdoc转换器" : "处理日志_合格.txt"),
              std::string::npos);
    const auto man = RunTool({"env", "LC_ALL=C.UTF-8", "MANROFFSEQ=", "MANWIDTH=80", "man",
                              "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path});
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.err, "");
  }
}

// Both programs print the version of the pages; the window opens no window
// for it (it would not end without a display).
TEST(ManualPage, ProgramsPrintTheVersionOfThePage) {
  for (const std::string program : {"pixdoc-cli", "pixdoc"}) {
    const std::string path = std::string(PIXDOC_BIN_DIR) + "/" + program;
    if (program == "pixdoc" && !std::filesystem::exists(path)) continue;  // built without Qt
    const auto version = RunTool({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", path, "--version"});
    EXPECT_EQ(version.status, 0) << program << ": " << version.err;
    EXPECT_EQ(version.out, program + " " + kPixdocVersion + "\n");
  }
}

}  // namespace
}  // namespace pixdoc::cli
