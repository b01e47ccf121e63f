/*
 * Holds the fixed text of the help and the manual page as constexpr tables and hands each out as a
 * span. HelpText prints these entries as plain text, and CliManualPage passes the same entries
 * through RoffText, so one edit here changes both outputs. Paragraph strings keep their own "\n"
 * line breaks, and neither printer rewraps them. The option entries themselves come from the
 * option table; this file only gives the headings that group them.
 */
#include "cli/help_sections.h"

#include <array>

namespace pixdoc::cli {
namespace {

using namespace std::string_view_literals;

// Every element carries the sv suffix, so class template argument deduction makes this an array of
// string_view. Plain literals would deduce const char*, and UsageForms could not return the array
// as a span of string_view. Each form is printed after "pixdoc-cli " in the help and after a bold
// program name in the manual's synopsis.
constexpr std::array kUsageForms{
    "convert INPUT OUTPUT_FOLDER [options]"sv,
    "plan INPUT OUTPUT_FOLDER --shards N [--run-folder DIR] [options]"sv,
    "convert --plan RUN_FOLDER --shard K [-j N] [-q]"sv,
    "merge RUN_FOLDER [--log-dir DIR] [-q]"sv,
    "watch INPUT_FOLDER OUTPUT_FOLDER [--settle SECONDS] [options]"sv,
    "--help"sv,
    "--version"sv,
};

// The size is written out, so adding a paragraph means raising it. Too many initializers fail to
// compile, and too few leave default empty views that print as empty paragraphs. No paragraph ends
// in a newline, because both printers add one after each.
constexpr std::array<std::string_view, 6> kDescription{
    "INPUT is either one image file or a folder. For a folder, every image in it\n"
    "and in all folders below it whose name fits the mask list is converted, and\n"
    "the folders below INPUT are made again below OUTPUT_FOLDER: INPUT/2019/a.tif\n"
    "becomes OUTPUT_FOLDER/2019/a.pdf. A PDF is named after its image without the\n"
    "image's extension, so a.jpg and a.tif in one folder both write a.pdf (the\n"
    "later one wins). Missing output folders are created. Every page of an image\n"
    "(a multi-page TIFF has several) becomes one PDF page.",
    "A PDF is \"qualified\" when it is not larger than its image, otherwise\n"
    "\"unqualified\". Qualified results go to the qualified log, unqualified results\n"
    "and failed images to the unqualified log. Both logs are printed while the run\n"
    "goes on and saved at the end as 处理日志_合格.txt and 处理日志_不合格.txt\n"
    "(UTF-8, CR LF line ends). An image that cannot be converted is logged with\n"
    "its size and the run goes on with the next one. A folder that cannot be read\n"
    "is logged with the reason and counts as an error; the rest is converted.",
    "Ctrl-C (SIGINT) or SIGTERM ends a run cleanly: no new image is started, an\n"
    "image waiting for the JBIG2 encoder is dropped (no PDF is left under its\n"
    "name), both logs are saved with the summary \"处理中断!\" and the number of\n"
    "images done, and the temporary files are removed. A second Ctrl-C ends the\n"
    "program at once. A PDF appears under its final name only when it is complete.",
    "While a run goes on, OUTPUT_FOLDER holds its journal, the hidden file\n"
    ".pixdoc-journal, with the result of every finished image; a run that ends\n"
    "removes it. After an interruption (Ctrl-C, a killed process, a power cut)\n"
    "the same command with --resume converts only what is left and then writes\n"
    "both logs for the whole run, as an uninterrupted run would have. An image\n"
    "whose source changed since it was converted is converted again. A resume\n"
    "whose input, masks or settings differ from the interrupted run's is refused\n"
    "with what changed. A run without --resume into a folder that holds the\n"
    "journal of an interrupted run is refused: add --resume, or remove the\n"
    "journal to convert everything again.",
    "A run can be split over several machines that share the file system (a\n"
    "Slurm cluster: see scripts/slurm-convert). plan collects the images as a run\n"
    "would and writes the numbered list, the settings and the shards into the run\n"
    "folder; it holds OUTPUT_FOLDER for the run until the merge. convert --plan\n"
    "converts one shard and appends each finished image's result to the shard's\n"
    "own record file; run again after being killed, it converts only what that\n"
    "shard had not finished. merge writes both logs and the summary for the whole\n"
    "run in the plan's order, as a run on one machine would, names the images\n"
    "that have no result, counts them as errors, and ends with the same exit\n"
    "status as convert. Resubmit the shards it names, then merge again.",
    "watch keeps converting: every image that arrives below INPUT_FOLDER (the\n"
    "mask list applies, new folders too) is converted as convert would once it\n"
    "is complete: closed after writing and then unchanged for --settle seconds,\n"
    "or renamed into place. Its result is appended to both log files at once.\n"
    "OUTPUT_FOLDER holds its journal, .pixdoc-watch-journal: started again after\n"
    "a stop or a crash, watch converts what arrived or changed meanwhile and\n"
    "nothing twice; a file that failed is tried again only once it changes. On a\n"
    "network share, which reports no changes, the tree is searched again at every\n"
    "settle time. SIGINT or SIGTERM ends it as they end a run."};

// Printed after every option section: in the help as plain paragraphs, and in the manual under a
// Notes subsection.
constexpr std::array<std::string_view, 2> kClosing{
    "Options may also be written as --name=value.",
    "While a run goes on, a terminal shows a progress line: images done of the\n"
    "total, the current file, the time used and the time left."};

// The order here is the order of the option sections in both the help and the manual. An option
// whose section has no entry here is listed in neither, because both printers walk only these
// headings and filter the option table by section.
constexpr std::array kHeadings{
    OptionHeading{OptionSection::Compression, "Compression"},
    OptionHeading{OptionSection::TextLayer, "Text layer"},
    OptionHeading{OptionSection::Run, "Run"},
    OptionHeading{OptionSection::Cluster, "Runs over several machines"},
};

// These statuses must agree with the switch in main, which maps each Outcome to 0, 1, 2, 64, 130
// or 143. A meaning with a "\n" continues on the next line. The help indents that line to sit
// under the first one, and the manual leaves it to roff inside a .TP entry.
constexpr std::array kExitStatuses{
    ExitStatusEntry{0, "every image was converted and qualified (also when none was found)"},
    ExitStatusEntry{1, "some PDFs are larger than their images, no image failed"},
    ExitStatusEntry{2, "at least one image failed, a folder could not be read, or the run\n"
                       "itself failed"},
    ExitStatusEntry{64, "the command line is wrong (nothing was converted)"},
    ExitStatusEntry{130, "the run was interrupted by SIGINT (Ctrl-C)"},
    ExitStatusEntry{143, "the run was interrupted by SIGTERM"},
};

}  // namespace

// The same phrase opens the help as "pixdoc-cli - ..." and fills the manual's NAME line.
std::string_view CommandSummary() {
  return "turn scanned images into PDF files, one PDF per image";
}
// Each accessor returns a span over a namespace-scope constexpr array, so the views stay valid for
// the whole program.
std::span<const std::string_view> UsageForms() { return kUsageForms; }
std::span<const std::string_view> DescriptionParagraphs() { return kDescription; }
std::span<const std::string_view> ClosingParagraphs() { return kClosing; }
std::span<const OptionHeading> OptionHeadings() { return kHeadings; }
std::span<const ExitStatusEntry> ExitStatuses() { return kExitStatuses; }

}  // namespace pixdoc::cli
