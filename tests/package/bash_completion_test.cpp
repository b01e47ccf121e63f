// The bash completion, run by bash itself: it registers for pixdoc-cli and
// offers the commands, the options of the table, and for each value what it
// can be.
#include <gtest/gtest.h>

#include <string>

#include "cli/accepted_options.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc::cli {
namespace {

const std::string kScript = std::string(PIXDOC_DOCS_DIR) + "/pixdoc-cli.bash";

// What the completion offers for the words of `line`, the last one being
// completed, one offer a line, sorted; run in `folder`.
std::string Offers(const std::string& line, const std::string& folder = ".") {
  const std::string body =
      "cd \"$2\" && source \"$1\" && COMP_LINE=$3 && read -ra COMP_WORDS <<<\"$3\" && "
      "[[ $3 == *' ' ]] && COMP_WORDS+=('') ; COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && "
      "_pixdoc_cli && for w in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$w\"; done | sort";
  const auto result = testing::RunTool({"bash", "--norc", "--noprofile", "-c", body, "bash",
                                        kScript, folder, line});
  EXPECT_EQ(result.err, "") << line;
  return result.out;
}

TEST(BashCompletion, RegistersForTheProgram) {
  PIXDOC_REQUIRE_TOOLS("bash");
  const auto result = testing::RunTool(
      {"bash", "--norc", "--noprofile", "-c", "source \"$1\" && complete -p pixdoc-cli", "bash",
       kScript});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "complete -F _pixdoc_cli pixdoc-cli\n");
}

TEST(BashCompletion, OffersEveryOptionOfTheTable) {
  PIXDOC_REQUIRE_TOOLS("bash");
  const std::string offers = Offers("pixdoc-cli convert -");
  for (const AcceptedOption& option : AcceptedOptions()) {
    if (option.kind == OptionKind::EndOfOptions) continue;
    for (const std::string_view name : {option.name, option.shortName, option.alias}) {
      if (name.empty()) continue;
      EXPECT_NE(offers.find(std::string(name) + "\n"), std::string::npos) << name;
    }
  }
}

TEST(BashCompletion, OffersWhatFitsTheWord) {
  PIXDOC_REQUIRE_TOOLS("bash");
  testing::ScratchFolder scratch;
  scratch.MakeFolder("logs");
  scratch.Write("letter.tif");
  const struct {
    const char* line;
    const char* offers;
  } cases[] = {
      {"pixdoc-cli ", "convert\nmerge\nplan\nwatch\n"},
      {"pixdoc-cli -q m", "merge\n"},
      {"pixdoc-cli --colour-f", "--colour-factor\n"},
      {"pixdoc-cli convert --ocr-lang ", "0\n1\n2\n3\n4\n5\n6\n"},
      {"pixdoc-cli convert --log-dir ", "logs\n"},
      {"pixdoc-cli convert -j ", ""},
      {"pixdoc-cli convert l", "letter.tif\nlogs\n"},
      {"pixdoc-cli --log-dir logs convert l", "letter.tif\nlogs\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Offers(c.line, scratch.Path()), c.offers) << c.line;
}

}  // namespace
}  // namespace pixdoc::cli
