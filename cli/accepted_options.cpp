/*
 * Keeps pixdoc-cli's option table and derives name lookup and --help text from it. AcceptedOptions
 * hands out the table in listing order, FindOption finds an entry by any of its names, and
 * TakesValue decides by kind alone whether a value follows. OptionDescription fills the "{range}"
 * and "{default}" placeholders, reading each default through the entry's member pointer from a
 * freshly built ConversionSettings{} or CommandLine{}, so a changed default shows in --help with
 * no edit here. OptionHelp puts that text after a name column padded to kHelpColumn and indents
 * each continuation line to the same column.
 */
#include "cli/accepted_options.h"

#include <array>

namespace pixdoc::cli {
namespace {

using S = ConversionSettings;
using K = OptionKind;
using Section = OptionSection;

// Entry order is both the --help order and the order FindOption tries, and FindOption returns the
// first entry a name matches. Each entry fills only the member pointer its kind uses; --pdfa,
// --turn-pages and --text-outputs carry none, so DefaultText gives them an empty default and their
// help states the default in words. --bw-g4 and --colour-jpeg set their fields to false, because
// each field names the usual coding and the option turns it off. --turn-pages has a range of 0 to
// 2 that its help never prints, because its text has no "{range}".
constexpr std::array kOptions{
    AcceptedOption{
        .section = Section::Compression, .kind = K::Number, .name = "--colour-factor",
        .valueName = "N",
        .help = "JPEG 2000 rate of colour and grey pages in thousandths: a\n"
                "bigger number gives bigger, better PDFs.\n"
                "{range}, default {default}.",
        .number = &S::ColourFactor, .range = kFactorRange},
    AcceptedOption{
        .section = Section::Compression, .kind = K::Number, .name = "--gray-factor",
        .alias = "--grey-factor", .valueName = "N",
        .help = "changes no PDF: grey pages are made 24-bit colour before\n"
                "they are compressed and take --colour-factor. The rate\n"
                "it sets would apply only to pages that still have one\n"
                "sample per pixel then, the black-and-white ones, and\n"
                "JBIG2 and Group 4 take no rate. Kept with the run's\n"
                "settings. {range}, default {default}.\n"
                "Also accepted as --grey-factor.",
        .number = &S::GrayFactor, .range = kFactorRange},
    AcceptedOption{
        .section = Section::Compression, .kind = K::Number, .name = "--bw-factor",
        .valueName = "N",
        .help = "JBIG2 threshold of black-and-white pages, 0.4 + N/2000:\n"
                "a bigger number keeps more detail. {range}, default {default}.",
        .number = &S::BwFactor, .range = kFactorRange},
    AcceptedOption{
        .section = Section::Compression, .kind = K::Number, .name = "--jpeg-quality",
        .valueName = "N",
        .help = "JPEG quality of colour pages written as JPEG.\n"
                "{range}, default {default}.",
        .number = &S::JpegQuality, .range = kJpegQualityRange},
    AcceptedOption{
        .section = Section::Compression, .kind = K::SettingSwitch, .name = "--bw-g4",
        .help = "write black-and-white pages as CCITT Group 4 instead of\n"
                "JBIG2.",
        .flag = &S::BwToJbig2, .switchValue = false},
    AcceptedOption{
        .section = Section::Compression, .kind = K::SettingSwitch, .name = "--bw-as-colour",
        .help = "treat black-and-white pages like colour pages.",
        .flag = &S::BwAsColour, .switchValue = true},
    AcceptedOption{
        .section = Section::Compression, .kind = K::SettingSwitch, .name = "--colour-jpeg",
        .help = "write colour and grey pages as JPEG instead of JPEG 2000.",
        .flag = &S::ColourToJpeg2000, .switchValue = false},
    AcceptedOption{
        .section = Section::Compression, .kind = K::PdfALevel, .name = "--pdfa",
        .valueName = "LEVEL",
        .help = "write archive-grade PDF/A: 2u (PDF/A-2u, text searchable\n"
                "and copyable as Unicode), 2b or 1b. Each PDF gains an sRGB\n"
                "output intent and XMP metadata, about 3.4 KB. PDF/A-1\n"
                "admits no JPEG 2000: 1b needs --colour-jpeg and no\n"
                "--colour-mrc, and a 1b run without them is refused before\n"
                "any image. Default: plain PDF."},
    AcceptedOption{
        .section = Section::Compression, .kind = K::SettingSwitch, .name = "--colour-mrc",
        .help = "write colour and grey document pages as mixed raster\n"
                "content: the text and lines as a sharp JBIG2 mask, the\n"
                "paper as a small JPEG 2000 image and the ink colours\n"
                "through the mask; far smaller PDFs. Pages that are mostly\n"
                "picture still go as one image. The log's size line then\n"
                "ends in \" 分层:\" and one 是 (layers) or 否 per page.",
        .flag = &S::ColourMrc, .switchValue = true},
    AcceptedOption{
        .section = Section::Compression, .kind = K::SettingSwitch,
        .name = "--keep-source-coding",
        .help = "keep what a source already holds: a JPEG (baseline or\n"
                "progressive; grey, colour or CMYK) or JPEG 2000 page goes\n"
                "into the PDF as its own coded data, without a second loss\n"
                "(JPEG 2000 not under --pdfa 1b, where it takes the usual\n"
                "route); a PNG, LZW or Deflate TIFF page goes in losslessly\n"
                "when that is smaller than its usual route. Black-and-white\n"
                "and other pages go their usual route.",
        .flag = &S::KeepSourceCoding, .switchValue = true},
    AcceptedOption{
        .section = Section::Compression, .kind = K::SettingSwitch, .name = "--deskew",
        .help = "store pages scanned a few degrees crooked straightened:\n"
                "each page image is turned back by the angle its lines\n"
                "stand at (up to 7 degrees) before it is encoded; black-\n"
                "and-white pages by moving whole pixels. This changes the\n"
                "archived image, so it is off by default. The log's size\n"
                "line then ends in \" 纠偏:\" and the angle each page was\n"
                "turned by, in degrees.",
        .flag = &S::Deskew, .switchValue = true},
    AcceptedOption{
        .section = Section::TextLayer, .kind = K::SettingSwitch, .name = "--two-layer",
        .help = "add a searchable OCR text layer: the words the OCR\n"
                "helper reads on each page (or those of IMAGE.xml beside\n"
                "an image) lie invisibly over the page image. The OCR\n"
                "set-up is checked first; a failed check converts nothing.",
        .flag = &S::TwoLayer, .switchValue = true},
    AcceptedOption{
        .section = Section::TextLayer, .kind = K::SettingSwitch, .name = "--text-red",
        .help = "show the OCR text in red instead of invisibly.",
        .flag = &S::TextRed, .switchValue = true},
    AcceptedOption{
        .section = Section::TextLayer, .kind = K::Language, .name = "--ocr-lang",
        .valueName = "L",
        .help = "OCR language: a code 0 to 6 or its name: 0 简体中文\n"
                "(chi_sim), 1 繁体中文 (chi_tra), 2 英文 (eng), 3 朝鲜文\n"
                "(kor), 4 日文 (jpn), 5 俄文 (rus), 6 法文 (fra). Default {default}.",
        .number = &S::OcrLanguage, .range = kOcrLanguageRange},
    AcceptedOption{
        .section = Section::TextLayer, .kind = K::Turning, .name = "--turn-pages",
        .valueName = "WHEN",
        .help = "show pages that lie sideways or upside down upright: the\n"
                "page's orientation is read, the page is turned in the PDF\n"
                "(the image is stored as it is) and its text is recognised\n"
                "upright. Pages of uncertain orientation stay as they are.\n"
                "WHEN: two-layer (the default: with --two-layer), never,\n"
                "always (also without a text layer).",
        .range = {0, 2}},
    AcceptedOption{
        .section = Section::TextLayer, .kind = K::TextOutputList, .name = "--text-outputs",
        .valueName = "LIST",
        .help = "with --two-layer, also write the recognised text beside\n"
                "each PDF, for archives and full-text indexes: any of alto\n"
                "(NAME.alto.xml, ALTO 4.4), hocr (NAME.hocr) and txt\n"
                "(NAME.txt, pages separated by a form feed), comma\n"
                "separated. Each holds every page of its PDF, with word\n"
                "boxes in pixels of the stored page image. Default: none."},
    AcceptedOption{
        .section = Section::Run, .kind = K::Text, .name = "--masks", .valueName = "LIST",
        .help = "which files of a folder are images to convert, by their\n"
                "extension: \"{default}\" (the default). Masks are\n"
                "separated by commas, semicolons or blanks; \"*.*\" takes\n"
                "every file, \"*\" files without extension. Masks are not\n"
                "wildcard patterns: \"*.jp?\" finds nothing.",
        .text = &CommandLine::masks},
    AcceptedOption{
        .section = Section::Run, .kind = K::SettingSwitch, .name = "--pdf-per-folder",
        .help = "make one PDF of every folder that holds images: all their\n"
                "pages in the run's order, named after the folder\n"
                "(IN/1931/reg-04/*.tif gives OUT/1931/reg-04.pdf; images\n"
                "directly in INPUT give OUT/<INPUT's name>.pdf), with a\n"
                "bookmark named after each image's file. The logs then\n"
                "hold one record per folder: the folder as the source, its\n"
                "images counted, the sum of their sizes as the source size\n"
                "of the verdict. A folder with an image that fails gets no\n"
                "PDF (an earlier one stays); its record names the image.",
        .flag = &S::PdfPerFolder, .switchValue = true},
    AcceptedOption{
        .section = Section::Run, .kind = K::Text, .name = "--log-dir", .valueName = "DIR",
        .help = "folder for the two log files (created when missing).\n"
                "Default: the folder of the pixdoc-cli program, or\n"
                "~/.local/state/qhsoft/ when that folder is not writable.",
        .text = &CommandLine::logFolder, .textMayBeEmpty = false},
    AcceptedOption{
        .section = Section::Run, .kind = K::RunNumber, .name = "--jobs", .shortName = "-j",
        .valueName = "N",
        .help = "convert N images at once, each in a worker process of its\n"
                "own. {range}; default: the number of processors. The PDFs,\n"
                "logs, counts and exit status are those of -j 1.",
        .range = kJobsRange, .runNumber = &CommandLine::jobs},
    AcceptedOption{
        .section = Section::Run, .kind = K::CommandSwitch, .name = "--resume",
        .help = "finish a run that was interrupted: convert only the images\n"
                "it had not finished, then write both logs for the whole\n"
                "run. INPUT, OUTPUT_FOLDER, the masks and the settings must\n"
                "be those of the interrupted run. Without an unfinished run\n"
                "in OUTPUT_FOLDER it is an ordinary run.",
        .commandFlag = &CommandLine::resume},
    AcceptedOption{
        .section = Section::Run, .kind = K::RunNumber, .name = "--settle", .valueName = "SECONDS",
        .help = "watch: a file closed after writing is complete once it has\n"
                "stayed unchanged this long (a file renamed into place is\n"
                "complete at once). {range}; default {default}.",
        .range = kSettleRange, .runNumber = &CommandLine::settle},
    AcceptedOption{
        .section = Section::Run, .kind = K::CommandSwitch, .name = "--quiet", .shortName = "-q",
        .help = "print only messages, the summary and the log paths, not\n"
                "the logs and not the progress line.",
        .commandFlag = &CommandLine::quiet},
    AcceptedOption{
        .section = Section::Cluster, .kind = K::RunNumber, .name = "--shards", .valueName = "N",
        .help = "plan: split the run into N shards (numbered 0 to N-1), each a\n"
                "contiguous part of the image list of about equal estimated\n"
                "time. {range}. With --pdf-per-folder a folder's images\n"
                "always stay in one shard, whatever their number: the\n"
                "shards are then as even as the folders allow.",
        .range = kShardsRange, .runNumber = &CommandLine::shards},
    AcceptedOption{
        .section = Section::Cluster, .kind = K::Text, .name = "--run-folder", .valueName = "DIR",
        .help = "plan: the folder for the plan and the shards' records, on a\n"
                "file system every node shares; it must be empty or missing.\n"
                "Default: OUTPUT_FOLDER.pixdoc-run beside OUTPUT_FOLDER.",
        .text = &CommandLine::runFolder, .textMayBeEmpty = false},
    AcceptedOption{
        .section = Section::Cluster, .kind = K::Text, .name = "--plan", .valueName = "DIR",
        .help = "convert: convert a shard of the plan in the run folder DIR,\n"
                "with the plan's settings (no conversion option is taken).",
        .text = &CommandLine::planFolder, .textMayBeEmpty = false},
    AcceptedOption{
        .section = Section::Cluster, .kind = K::RunNumber, .name = "--shard", .valueName = "K",
        .help = "convert --plan: the shard to convert, 0 for the first (as\n"
                "sbatch --array=0-(N-1) numbers its tasks).",
        .range = kShardRange, .runNumber = &CommandLine::shard},
    AcceptedOption{.section = Section::Run, .kind = K::Help, .name = "--help", .shortName = "-h",
                   .help = "print this text."},
    AcceptedOption{.section = Section::Run, .kind = K::Version, .name = "--version",
                   .help = "print the program's version."},
    AcceptedOption{.section = Section::Run, .kind = K::EndOfOptions, .name = "--",
                   .help = "everything after it is a name, even when it begins\n"
                           "with \"-\"."},
};

// The help text starts in this column; the name column is padded to it.
constexpr std::size_t kHelpColumn = 22;

// Builds the left column of a help entry: two spaces, then the short name and ", " when there is
// one, then the long name, then " " and the value name. For example, --colour-factor with value N
// gives "  --colour-factor N", 19 characters, padded with 3 spaces to 22; "  -j, --jobs N" is 14
// characters and gets 8.
std::string NameColumn(const AcceptedOption& option) {
  std::string column = "  ";
  if (!option.shortName.empty()) column.append(option.shortName).append(", ");
  column.append(option.name);
  if (!option.valueName.empty()) column.append(" ").append(option.valueName);
  // The comparison keeps the subtraction from wrapping around. A column already at or past 22
  // characters gets exactly one space, so "  --keep-source-coding", 22 characters, is followed by
  // one blank and its help starts one column further right than that of shorter names.
  column.append(column.size() < kHelpColumn ? kHelpColumn - column.size() : 1, ' ');
  return column;
}

// Reads the field the option sets from a value-initialised object, so the default shown is the one
// a run starts with. runNumber is tried before number, and number before text. An entry with only
// a flag, or with no pointer at all, gets an empty string, and that is what "{default}" becomes in
// its help. Numbers print in decimal through std::to_string, so --ocr-lang shows its language
// code, not the name.
std::string DefaultText(const AcceptedOption& option) {
  if (option.runNumber) return std::to_string(CommandLine{}.*option.runNumber);
  if (option.number) return std::to_string(ConversionSettings{}.*option.number);
  if (option.text) return CommandLine{}.*option.text;
  return {};
}

// Replaces every occurrence of the placeholder in place. Each new search starts just past the
// inserted value, not at the replaced spot, so a value that itself holds the placeholder is not
// expanded again. For example, replacing "\n" with "\n" plus 22 spaces indents each original line
// break once and then moves on to the next break.
void ReplaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

// The span views the constexpr array, which lives for the whole program, so callers may keep the
// span and any pointer FindOption returns into it.
std::span<const AcceptedOption> AcceptedOptions() { return kOptions; }

// Scans the table in order; the first entry that matches by long name, short name or alias wins. A
// name still carrying "=VALUE" matches nothing.
const AcceptedOption* FindOption(std::string_view name) {
  for (const AcceptedOption& option : kOptions) {
    // The emptiness tests matter here. Most entries have no short name or alias, and without the
    // tests an empty name would match the first such entry, --colour-factor, instead of returning
    // null.
    if (name == option.name || (!option.shortName.empty() && name == option.shortName) ||
        (!option.alias.empty() && name == option.alias)) {
      return &option;
    }
  }
  // Unknown names, and an empty name, end here.
  return nullptr;
}

// Decided by kind only. The switches, -h, --version and -- are the kinds left off this list, so
// they take no value. A new kind that takes a value must be added to this list as well.
bool TakesValue(const AcceptedOption& option) {
  return option.kind == OptionKind::Number || option.kind == OptionKind::RunNumber ||
         option.kind == OptionKind::Language || option.kind == OptionKind::PdfALevel ||
         option.kind == OptionKind::Turning || option.kind == OptionKind::TextOutputList ||
         option.kind == OptionKind::Text;
}

// Fills "{range}" first, as "MIN to MAX", so --jobs reads "1 to 1024; default: the number of
// processors". It then fills "{default}" from DefaultText. Because the range goes first, a default
// text that holds "{range}" stays as it is.
std::string OptionDescription(const AcceptedOption& option) {
  std::string help(option.help);
  ReplaceAll(help, "{range}",
             std::to_string(option.range.minimum) + " to " + std::to_string(option.range.maximum));
  ReplaceAll(help, "{default}", DefaultText(option));
  return help;
}

// Each "\n" in the help gains kHelpColumn spaces after it, so continuation lines start in column
// 22 under the text, and a final newline ends the entry. For example, --bw-g4 prints its name
// column padded to 22, then "write black-and-white pages as CCITT Group 4 instead of", then a line
// of 22 spaces and "JBIG2.". The help texts end without "\n", so no blank indented line trails an
// entry.
std::string OptionHelp(const AcceptedOption& option) {
  std::string help = OptionDescription(option);
  ReplaceAll(help, "\n", "\n" + std::string(kHelpColumn, ' '));
  return NameColumn(option) + help + "\n";
}

}  // namespace pixdoc::cli
