// Reading the command line of pixdoc-cli: defaults, every option, the value
// forms, and the refusals with their messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/accepted_options.h"
#include "cli/command_line.h"
#include "pixdoc_version.h"

namespace pixdoc::cli {
namespace {

// Wraps the parser so each test can pass a braced list; the list holds no program name, since its
// first element is read as the command or an option.
CommandLine Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

TEST(CliCommandLine, DefaultsAreTheSettingsDefaults) {
  const CommandLine c = Parse({"convert", "in", "out"});
  ASSERT_EQ(c.kind, CommandKind::Convert) << c.error;
  EXPECT_EQ(c.input, "in");
  EXPECT_EQ(c.outputFolder, "out");
  // Compares against a fresh ConversionSettings instead of literal numbers, so changing a default
  // in the settings does not break this test.
  const ConversionSettings d;
  EXPECT_EQ(c.settings.ColourFactor, d.ColourFactor);
  EXPECT_EQ(c.settings.GrayFactor, d.GrayFactor);
  EXPECT_EQ(c.settings.BwFactor, d.BwFactor);
  EXPECT_EQ(c.settings.JpegQuality, d.JpegQuality);
  // The switch defaults are checked as literals because the switches invert them: --bw-g4 turns
  // BwToJbig2 off and --colour-jpeg turns ColourToJpeg2000 off.
  EXPECT_TRUE(c.settings.BwToJbig2);
  EXPECT_FALSE(c.settings.BwAsColour);
  EXPECT_TRUE(c.settings.ColourToJpeg2000);
  EXPECT_FALSE(c.settings.TwoLayer);
  EXPECT_FALSE(c.settings.TextRed);
  EXPECT_EQ(c.settings.OcrLanguage, 0);
  EXPECT_EQ(c.masks, "*.jpg,*.tif");
  EXPECT_EQ(c.logFolder, "");
  EXPECT_FALSE(c.quiet);
}

TEST(CliCommandLine, EveryOptionReachesItsField) {
  // Mixes the two value forms (separate word and name=value), puts --quiet before the command, and
  // places options between and after the two names, so neither order nor form may change the
  // result.
  const CommandLine c =
      Parse({"--quiet", "convert", "--colour-factor", "1000", "--gray-factor=0", "in",
             "--bw-factor", "7", "--jpeg-quality=100", "--bw-g4", "--bw-as-colour",
             "--colour-jpeg", "--text-red", "--ocr-lang", "日文", "--masks", "*.png;*.jp2",
             "--log-dir=logs", "out"});
  ASSERT_EQ(c.kind, CommandKind::Convert) << c.error;
  EXPECT_EQ(c.input, "in");
  EXPECT_EQ(c.outputFolder, "out");
  EXPECT_EQ(c.settings.ColourFactor, 1000);
  EXPECT_EQ(c.settings.GrayFactor, 0);
  EXPECT_EQ(c.settings.BwFactor, 7);
  EXPECT_EQ(c.settings.JpegQuality, 100);
  EXPECT_FALSE(c.settings.BwToJbig2);
  EXPECT_TRUE(c.settings.BwAsColour);
  EXPECT_FALSE(c.settings.ColourToJpeg2000);
  EXPECT_TRUE(c.settings.TextRed);
  // The language given by its name 日文 must map to code 4; LanguageByCodeOrName covers the other
  // names.
  EXPECT_EQ(c.settings.OcrLanguage, 4);
  // Masks are kept as written, including a semicolon separator, while the default uses commas.
  EXPECT_EQ(c.masks, "*.png;*.jp2");
  EXPECT_EQ(c.logFolder, "logs");
  EXPECT_TRUE(c.quiet);
}

// Parser and --help are made from one table: every option in it is listed
// in the help with the default the settings give, and reaches its field
// under each of its names.
TEST(CliCommandLine, EveryOptionOfTheTableIsListedAndReachesItsField) {
  const std::string help = HelpText();
  const ConversionSettings defaults;
  for (const AcceptedOption& option : AcceptedOptions()) {
    SCOPED_TRACE(std::string(option.name));
    // The spaces on both sides make the name match as a whole word in the help, not as the start
    // of a longer option name.
    EXPECT_NE(help.find(" " + std::string(option.name) + " "), std::string::npos);
    // An option may have a main name, an alias and a short name; an empty alias or short name
    // means the option has none, and each name present is tried.
    std::vector<std::string_view> names{option.name};
    if (!option.alias.empty()) names.push_back(option.alias);
    if (!option.shortName.empty()) names.push_back(option.shortName);
    for (const std::string_view name : names) {
      SCOPED_TRACE(std::string(name));
      if (option.kind == OptionKind::Number) {
        // Using the range maximum also proves that the top of the range is accepted and not
        // refused as out of range.
        const int top = option.range.maximum;
        const CommandLine c = Parse({"convert", "a", "b", std::string(name), std::to_string(top)});
        ASSERT_EQ(c.kind, CommandKind::Convert) << c.error;
        // option.number is a pointer to a member of ConversionSettings, so the table itself says
        // which field a number lands in.
        EXPECT_EQ(c.settings.*option.number, top);
        // The help must print the range and the default from the same table and settings, so for
        // --jpeg-quality it reads "0 to 100, default " followed by the ConversionSettings default.
        EXPECT_NE(help.find(std::to_string(option.range.minimum) + " to " + std::to_string(top) +
                            ", default " + std::to_string(defaults.*option.number) + "."),
                  std::string::npos);
      } else if (option.kind == OptionKind::SettingSwitch) {
        const CommandLine c = Parse({"convert", "a", "b", std::string(name)});
        ASSERT_EQ(c.kind, CommandKind::Convert) << c.error;
        EXPECT_EQ(c.settings.*option.flag, option.switchValue);
        // A setting switch must store a value different from its default; otherwise naming it
        // would change nothing.
        EXPECT_NE(defaults.*option.flag, option.switchValue) << "a switch that changes nothing";
      } else if (option.kind == OptionKind::CommandSwitch) {
        const CommandLine c = Parse({"convert", "a", "b", std::string(name)});
        ASSERT_EQ(c.kind, CommandKind::Convert) << c.error;
        // Command switches set a boolean of CommandLine itself, through commandFlag, and not a
        // field of the settings.
        EXPECT_TRUE(c.*option.commandFlag);
      }
    }
  }
  // The default masks are checked on their own, quoted in the help and followed by "(the
  // default)".
  EXPECT_NE(help.find(std::string("\"") + kDefaultMasks + "\" (the default)"), std::string::npos);
}

TEST(CliCommandLine, GreyFactorIsTheSameOptionAsGrayFactor) {
  // --grey-factor is an alias: its value lands in GrayFactor, and its error message names the
  // alias as it was typed.
  EXPECT_EQ(Parse({"convert", "a", "b", "--grey-factor=12"}).settings.GrayFactor, 12);
  EXPECT_EQ(Parse({"convert", "a", "b", "--grey-factor", "x"}).error,
            "--grey-factor needs a whole number from 0 to 1000, not \"x\"");
}

TEST(CliCommandLine, LanguageByCodeOrName) {
  // The digits 0 to 6 are taken as codes directly; Chinese names and three-letter codes map to the
  // same numbers, so 英文 and eng both give 2.
  const std::pair<const char*, int> cases[] = {
      {"0", 0}, {"6", 6}, {"简体中文", 0}, {"繁体中文", 1}, {"英文", 2}, {"朝鲜文", 3},
      {"俄文", 5}, {"法文", 6}, {"eng", 2}, {"kor", 3}, {"fra", 6}};
  for (const auto& [text, code] : cases) {
    const CommandLine c = Parse({"convert", "a", "b", "--ocr-lang", text});
    ASSERT_EQ(c.kind, CommandKind::Convert) << text << ": " << c.error;
    EXPECT_EQ(c.settings.OcrLanguage, code) << text;
  }
}

TEST(CliCommandLine, PdfALevelByItsShortName) {
  // The level is matched without regard to case, so 2U gives A2u.
  const std::pair<const char*, PdfAConformance> cases[] = {
      {"2u", PdfAConformance::A2u}, {"2b", PdfAConformance::A2b}, {"1b", PdfAConformance::A1b},
      {"2U", PdfAConformance::A2u}};
  for (const auto& [text, level] : cases) {
    const CommandLine c = Parse({"convert", "a", "b", "--pdfa", text});
    ASSERT_EQ(c.kind, CommandKind::Convert) << text << ": " << c.error;
    EXPECT_EQ(c.settings.PdfA, level) << text;
  }
  EXPECT_EQ(Parse({"convert", "a", "b", "--pdfa=1b"}).settings.PdfA, PdfAConformance::A1b);
  EXPECT_EQ(Parse({"convert", "a", "b"}).settings.PdfA, PdfAConformance::None);
  // Only 2u, 2b and 1b are levels; --pdfa with nothing after it is refused with "needs a value"
  // and not as a bad level.
  EXPECT_EQ(Parse({"convert", "a", "b", "--pdfa", "3"}).error,
            "--pdfa takes 2u, 2b or 1b, not \"3\"");
  EXPECT_EQ(Parse({"convert", "a", "b", "--pdfa"}).error, "--pdfa needs a value");
  EXPECT_NE(HelpText().find("--pdfa LEVEL"), std::string::npos);
}

TEST(CliCommandLine, TextOutputsByTheirNames) {
  EXPECT_EQ(Parse({"convert", "a", "b"}).settings.TextOutputs, 0);
  // TextOutputs is a bit set with alto 1, hocr 2 and txt 4, so "txt,ALTO" gives 4|1 = 5. Names
  // ignore case, spaces around them are trimmed, and a repeated name sets its bit once.
  const std::pair<const char*, int> cases[] = {
      {"alto", 1}, {"hocr", 2}, {"txt", 4}, {"alto,hocr,txt", 7}, {"txt,ALTO", 5},
      {" hocr , txt ", 6}, {"alto,alto", 1}};
  for (const auto& [text, kinds] : cases) {
    const CommandLine c = Parse({"convert", "a", "b", "--text-outputs", text});
    ASSERT_EQ(c.kind, CommandKind::Convert) << text << ": " << c.error;
    EXPECT_EQ(c.settings.TextOutputs, kinds) << text;
  }
  // An empty value, an unknown name, an empty item at either end and a semicolon separator are all
  // refused, with the whole value quoted.
  for (const char* wrong : {"", "pdf", "alto,", "alto;hocr", ",txt"}) {
    EXPECT_EQ(Parse({"convert", "a", "b", "--text-outputs", wrong}).error,
              std::string("--text-outputs takes alto, hocr and txt, comma separated, not \"") +
                  wrong + "\"");
  }
  EXPECT_NE(HelpText().find("--text-outputs LIST"), std::string::npos);
}

TEST(CliCommandLine, PageTurningByName) {
  // Without --turn-pages the turning is TwoLayerOnly, the same as naming two-layer.
  EXPECT_EQ(Parse({"convert", "a", "b"}).settings.Turning, PageTurning::TwoLayerOnly);
  const std::pair<const char*, PageTurning> cases[] = {{"two-layer", PageTurning::TwoLayerOnly},
                                                       {"never", PageTurning::Never},
                                                       {"always", PageTurning::Always}};
  for (const auto& [text, turning] : cases) {
    const CommandLine c = Parse({"convert", "a", "b", "--turn-pages", text});
    ASSERT_EQ(c.kind, CommandKind::Convert) << text << ": " << c.error;
    EXPECT_EQ(c.settings.Turning, turning) << text;
    // The name=value form must give the same result as the separate-word form.
    EXPECT_EQ(Parse({"convert", "a", "b", std::string("--turn-pages=") + text}).settings.Turning,
              turning);
  }
  // Unlike --pdfa, --turn-pages is case-sensitive, so "Always" is refused while "always" is
  // accepted.
  for (const char* wrong : {"", "Always", "1", "yes"}) {
    EXPECT_EQ(Parse({"convert", "a", "b", "--turn-pages", wrong}).error,
              std::string("--turn-pages takes two-layer, never or always, not \"") + wrong + "\"");
  }
  EXPECT_EQ(Parse({"convert", "a", "b", "--turn-pages"}).error, "--turn-pages needs a value");
  EXPECT_NE(HelpText().find("--turn-pages WHEN"), std::string::npos);
}

TEST(CliCommandLine, NamesAfterDoubleDashMayBeginWithADash) {
  // --bw-g4 before -- is still read as an option; after --, both "-scan.jpg" and "--out" are plain
  // names and become INPUT and OUTPUT_FOLDER.
  const CommandLine c = Parse({"convert", "--bw-g4", "--", "-scan.jpg", "--out"});
  ASSERT_EQ(c.kind, CommandKind::Convert) << c.error;
  EXPECT_EQ(c.input, "-scan.jpg");
  EXPECT_EQ(c.outputFolder, "--out");
  EXPECT_FALSE(c.settings.BwToJbig2);
}

TEST(CliCommandLine, HelpWins) {
  EXPECT_EQ(Parse({"--help"}).kind, CommandKind::Help);
  // -h after a command still gives Help, even though INPUT and OUTPUT_FOLDER are missing.
  EXPECT_EQ(Parse({"convert", "-h"}).kind, CommandKind::Help);
  const std::string help = HelpText();
  // This hand-written list checks the help beyond the table test: every listed name and the Exit
  // status section must appear in it.
  for (const char* option : {"--colour-factor", "--gray-factor", "--bw-factor", "--jpeg-quality",
                             "--bw-g4", "--bw-as-colour", "--colour-jpeg", "--two-layer",
                             "--text-red", "--ocr-lang", "--masks", "--log-dir", "--quiet",
                             "Exit status"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

TEST(CliCommandLine, WatchTakesTheOptionsOfConvertAndItsSettleTime) {
  // watch takes two names like convert, and settle is 5 when not given.
  const CommandLine plain = Parse({"watch", "in", "out"});
  ASSERT_EQ(plain.kind, CommandKind::Watch) << plain.error;
  EXPECT_EQ(plain.input, "in");
  EXPECT_EQ(plain.outputFolder, "out");
  EXPECT_EQ(plain.settle, 5);
  const CommandLine given =
      Parse({"watch", "in", "out", "--settle", "0", "-j", "3", "--masks", "*.tif", "--bw-g4"});
  ASSERT_EQ(given.kind, CommandKind::Watch) << given.error;
  EXPECT_EQ(given.settle, 0);
  EXPECT_EQ(given.jobs, 3);
  EXPECT_EQ(given.masks, "*.tif");
  EXPECT_FALSE(given.settings.BwToJbig2);
}

TEST(CliCommandLine, RefusalsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // A number outside its range gets "out of range", while text, fractions and values too large for
  // an int get "needs a whole number", so 99999999999 is refused as unreadable and not as out of
  // range.
  const Case cases[] = {
      {{"convert", "a", "b", "--colour-factor", "1001"},
       "--colour-factor must be from 0 to 1000; 1001 is out of range"},
      {{"convert", "a", "b", "--gray-factor", "-1"},
       "--gray-factor must be from 0 to 1000; -1 is out of range"},
      {{"convert", "a", "b", "--jpeg-quality", "101"},
       "--jpeg-quality must be from 0 to 100; 101 is out of range"},
      {{"convert", "a", "b", "--bw-factor", "abc"},
       "--bw-factor needs a whole number from 0 to 1000, not \"abc\""},
      {{"convert", "a", "b", "--bw-factor=1.5"},
       "--bw-factor needs a whole number from 0 to 1000, not \"1.5\""},
      {{"convert", "a", "b", "--jpeg-quality", "99999999999"},
       "--jpeg-quality needs a whole number from 0 to 100, not \"99999999999\""},
      {{"convert", "a", "b", "--colour-factor"}, "--colour-factor needs a value"},
      {{"convert", "a", "b", "--bw-g4=1"}, "--bw-g4 takes no value"},
      {{"convert", "a", "b", "--fast"},
       "unknown option --fast (names that begin with \"-\" go after \"--\")"},
      {{}, "no command given; try: pixdoc-cli convert INPUT OUTPUT_FOLDER"},
      {{"convrt", "a", "b"},
       "unknown command \"convrt\"; the commands are convert, plan, merge and watch"},
      {{"convert", "a"}, "convert takes INPUT and OUTPUT_FOLDER, 1 name was given"},
      {{"convert", "a", "b", "c"}, "convert takes INPUT and OUTPUT_FOLDER, 3 names were given"},
      {{"convert", "", "b"}, "INPUT and OUTPUT_FOLDER must not be empty"},
      {{"watch", "in"}, "watch takes INPUT_FOLDER and OUTPUT_FOLDER, 1 name was given"},
      {{"watch", "in", "out", "--resume"}, "--resume cannot be used with watch"},
      {{"watch", "in", "out", "--shards", "2"}, "--shards cannot be used with watch"},
      {{"watch", "in", "out", "--settle", "86401"},
       "--settle must be from 0 to 86400; 86401 is out of range"},
      {{"convert", "in", "out", "--settle", "3"}, "--settle cannot be used with convert"},
  };
  for (const Case& c : cases) {
    const CommandLine result = Parse(c.args);
    // Each refusal must set the kind to UsageError; the expected message is printed on failure to
    // name the case.
    EXPECT_EQ(result.kind, CommandKind::UsageError) << c.message;
    EXPECT_EQ(result.error, c.message);
  }
  const CommandLine language = Parse({"convert", "a", "b", "--ocr-lang", "7"});
  EXPECT_EQ(language.kind, CommandKind::UsageError);
  // Only the start of the --ocr-lang message is compared, so the text after it can change without
  // breaking this test.
  EXPECT_TRUE(language.error.starts_with("--ocr-lang takes a code from 0 to 6")) << language.error;
}

// A shard converts with the plan's settings: every option that would change
// a conversion is refused with --plan, and each command takes only its own.
TEST(CliCommandLine, ClusterCommandsTakeOnlyTheirOwnOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // empty: accepted
  };
  // An empty message marks a line that must parse; the first three give one valid line each for
  // plan, convert --plan and merge.
  const Case cases[] = {
      {{"plan", "in", "out", "--shards", "3", "--bw-g4", "--masks", "*.tif", "--run-folder", "r"},
       ""},
      {{"convert", "--plan", "r", "--shard", "0", "-j", "2", "-q"}, ""},
      {{"merge", "r", "--log-dir", "logs"}, ""},
      {{"convert", "--plan", "r", "--shard", "1", "--jpeg-quality", "50"},
       "--jpeg-quality cannot be used with --plan: a shard converts with the plan's settings"},
      {{"convert", "--plan", "r", "--shard", "1", "--two-layer"},
       "--two-layer cannot be used with --plan: a shard converts with the plan's settings"},
      {{"convert", "--plan", "r", "--shard", "1", "--masks", "*.jpg"},
       "--masks cannot be used with --plan: a shard converts with the plan's settings"},
      {{"convert", "--plan", "r", "--shard", "1", "--resume"},
       "--resume cannot be used with --plan: a shard converts with the plan's settings"},
      {{"convert", "--plan", "r", "--shard", "1", "in", "out"},
       "convert --plan takes no INPUT or OUTPUT_FOLDER: they are the plan's"},
      {{"convert", "--plan", "r"},
       "convert --plan needs --shard K, the shard to convert (0 is the first)"},
      {{"convert", "in", "out", "--shard", "1"}, "--shard cannot be used with convert"},
      {{"plan", "in", "out"}, "plan needs --shards N, the number of shards"},
      {{"plan", "in", "out", "--shards", "0"}, "--shards must be from 1 to 100000; 0 is out of range"},
      {{"plan", "in", "out", "--shards", "2", "-j", "2"}, "--jobs cannot be used with plan"},
      {{"merge", "r", "--bw-g4"}, "--bw-g4 cannot be used with merge"},
      {{"merge"}, "merge takes RUN_FOLDER, the folder of the plan"},
  };
  for (const Case& c : cases) {
    // The last argument names the case in a failure, or nothing for the empty command line.
    SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
    const CommandLine result = Parse(c.args);
    EXPECT_EQ(result.error, c.message);
    // An accepted line must not have the kind UsageError, and a refused one must have it, so error
    // text and kind always agree.
    EXPECT_EQ(result.kind == CommandKind::UsageError, !c.message.empty());
  }
  // --shard 2 selects the third shard, since 0 is the first; the result carries the plan folder
  // and the shard index.
  const CommandLine shard = Parse({"convert", "--plan", "r", "--shard", "2"});
  EXPECT_EQ(shard.kind, CommandKind::ConvertShard);
  EXPECT_EQ(shard.planFolder, "r");
  EXPECT_EQ(shard.shard, 2);
  const CommandLine plan = Parse({"plan", "in", "out", "--shards", "5", "--run-folder", "r"});
  EXPECT_EQ(plan.kind, CommandKind::Plan);
  EXPECT_EQ(plan.shards, 5);
  EXPECT_EQ(plan.runFolder, "r");
}

// The version comes from the build's one version; --version, like --help,
// wins over everything else on the line.
TEST(CliCommandLine, VersionPrintsTheBuildVersion) {
  EXPECT_EQ(Parse({"--version"}).kind, CommandKind::Version);
  EXPECT_EQ(Parse({"convert", "a", "b", "--version"}).kind, CommandKind::Version);
  // When both are given, --help wins over --version.
  EXPECT_EQ(Parse({"--version", "--help"}).kind, CommandKind::Help);
  // The version text is the program name, then kPixdocVersion, then one newline.
  EXPECT_EQ(VersionText(), std::string("pixdoc-cli ") + kPixdocVersion + "\n");
  EXPECT_NE(HelpText().find("pixdoc-cli --version"), std::string::npos);
}

}  // namespace
}  // namespace pixdoc::cli
