#include "cli/manual_page.h"

#include <cstdint>
#include <cstdio>

#include "cli/accepted_options.h"
#include "cli/help_sections.h"
#include "pixdoc_version.h"

namespace pixdoc::cli {
namespace {

// The code point of the UTF-8 sequence at text[at], moving `at` past it; a
// byte that starts no well-formed sequence stands for itself (U+FFFD would
// hide it), which the tables of this program never hold.
std::uint32_t NextCodePoint(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                               : (lead >> 3) == 0x1E ? 4 : 1;
  if (at + static_cast<std::size_t>(length) > text.size()) length = 1;
  std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) code = (code << 6) | (byte(at + i) & 0x3F);
  at += static_cast<std::size_t>(length);
  return code;
}

// One roff line in bold (an option or a command).
std::string Bold(std::string_view text) { return "\\fB" + RoffText(text) + "\\fR"; }
std::string Italic(std::string_view text) { return "\\fI" + RoffText(text) + "\\fR"; }

std::string Paragraph(std::string_view text) { return ".PP\n" + RoffText(text) + "\n"; }

// The tag of an option: its names in bold, its value in italics.
std::string OptionTag(const AcceptedOption& option) {
  std::string value = option.valueName.empty() ? "" : " " + Italic(option.valueName);
  std::string tag;
  if (!option.shortName.empty()) tag += Bold(option.shortName) + ", ";
  tag += Bold(option.name) + value;
  if (!option.alias.empty()) tag += ", " + Bold(option.alias) + value;
  return tag;
}

std::string OptionsSection() {
  std::string page = ".SH OPTIONS\n";
  for (const OptionHeading& heading : OptionHeadings()) {
    page += ".SS " + RoffText(heading.heading) + "\n";
    for (const AcceptedOption& option : AcceptedOptions()) {
      if (option.section != heading.section) continue;
      page += ".TP\n" + OptionTag(option) + "\n" + RoffText(OptionDescription(option)) + "\n";
    }
  }
  page += ".SS Notes\n";
  for (const std::string_view paragraph : ClosingParagraphs()) page += Paragraph(paragraph);
  return page;
}

std::string ExitStatusSection() {
  std::string page = ".SH EXIT STATUS\n";
  for (const ExitStatusEntry& entry : ExitStatuses()) {
    page += ".TP\n.B " + std::to_string(entry.status) + "\n" + RoffText(entry.meaning) + "\n";
  }
  return page;
}

struct TaggedEntry {
  std::string_view tag;
  std::string_view text;
};

std::string TaggedList(std::string_view heading, std::initializer_list<TaggedEntry> entries) {
  std::string page = ".SH " + std::string(heading) + "\n";
  for (const TaggedEntry& entry : entries) {
    page += ".TP\n" + Bold(entry.tag) + "\n" + RoffText(entry.text) + "\n";
  }
  return page;
}

std::string FilesSection() {
  return TaggedList(
      "FILES",
      {{"~/.local/state/qhsoft/",
        "the state folder of a program installed where its user may not write (as in\n"
        "/usr/bin): the two log files 处理日志_合格.txt and 处理日志_不合格.txt\n"
        "(unless --log-dir says otherwise), the window's settings pixdoc.ini, and\n"
        "the temporary folder of every run (temp_pixdoc-cli/, removed when the last\n"
        "run ends). It is $XDG_STATE_HOME/qhsoft/ when XDG_STATE_HOME is set. A\n"
        "program in a folder of its user's own keeps these beside itself instead."},
       {"~/.local/share/qhsoft/",
        "the deployment root: the JBIG2 encoder (jbig2/jbig2), the PDF library\n"
        "(pdflib/pdflib.so) and the OCR helper (qhocr/qhocr) that the program\n"
        "carries are written there when first needed, and again whenever the\n"
        "copy there is not exactly the one the program carries. It is\n"
        "$QHSOFT_HOME when that is set, else $XDG_DATA_HOME/qhsoft/."},
       {"OUTPUT_FOLDER/.pixdoc-run.lock",
        "held by the run that converts into OUTPUT_FOLDER; a second run into the\n"
        "same folder is refused. A planned run holds it from plan to merge."},
       {"OUTPUT_FOLDER/.pixdoc-journal",
        "the journal of a run: one record per finished image, used by --resume;\n"
        "removed when the run ends."},
       {"OUTPUT_FOLDER/.pixdoc-watch-journal",
        "the journal of watch: one record per image it ended, kept for good, so\n"
        "a watch started again converts nothing twice. Remove it (with the watch\n"
        "stopped) to convert every image of INPUT_FOLDER again."},
       {"~/.config/pixdoc/watch/NAME.conf",
        "the folder pair of the systemd user service pixdoc-watch@NAME (see\n"
        "WATCHED FOLDERS)."},
       {"OUTPUT_FOLDER.pixdoc-run/",
        "the run folder of a planned run (--run-folder to choose): the plan, each\n"
        "shard's record file shard-K.records, and below slurm/ the output of the\n"
        "cluster's tasks and of the merge."}});
}

std::string EnvironmentSection() {
  return TaggedList(
      "ENVIRONMENT",
      {{"QHSOFT_HOME", "the deployment root, used as it is (see FILES)."},
       {"XDG_DATA_HOME", "the deployment root is $XDG_DATA_HOME/qhsoft/ when QHSOFT_HOME is\n"
                         "not set (an absolute path; default ~/.local/share)."},
       {"XDG_STATE_HOME", "the state folder is $XDG_STATE_HOME/qhsoft/ when the program's own\n"
                          "folder cannot be used (an absolute path; default ~/.local/state)."},
       {"HOME", "the base of the default folders above."},
       {"PIXDOC_JBIG2", "a JBIG2 encoder of the user's own, used as it is instead of the one\n"
                        "the program carries and never written over."},
       {"PIXDOC_RUN_ID", "the id of a run whose shards convert into one output folder at\n"
                         "once: the shards of a plan that share it do not refuse each\n"
                         "other the folder's run lock; any other run is refused a folder\n"
                         "whose run is alive, whatever id it is given."},
       {"TMPDIR", "the base of the private temporary folder used when there is no home\n"
                  "folder at all."},
       {"TESSDATA_PREFIX", "the folder of the OCR language models and of the orientation\n"
                           "model osd.traineddata (default /usr/share/tesseract-ocr/5/tessdata)."},
       {"OMP_THREAD_LIMIT", "need not be set: the OCR helper is always started with\n"
                            "OMP_THREAD_LIMIT=1, one thread per page, and the run converts\n"
                            "several pages at once with -j instead."}});
}

std::string Example(std::string_view what, std::initializer_list<std::string_view> commands) {
  std::string page = ".PP\n" + RoffText(what) + "\n.PP\n.RS 4\n.EX\n";
  for (const std::string_view command : commands) page += RoffText(command) + "\n";
  return page + ".EE\n.RE\n";
}

std::string ExamplesSection() {
  return ".SH EXAMPLES\n" +
         Example("Convert every JPEG and TIFF below a folder, with the logs in a folder of\n"
                 "their own:",
                 {"pixdoc-cli convert /srv/scans /srv/pdf --log-dir /srv/logs"}) +
         Example("Two-layer PDFs that can be searched, the text read as simplified Chinese:",
                 {"pixdoc-cli convert /srv/scans /srv/pdf --two-layer --ocr-lang 0"}) +
         Example("Four images at once, PNG files too, quietly:",
                 {"pixdoc-cli convert /srv/scans /srv/pdf -j 4 --masks '*.jpg,*.tif,*.png' -q"}) +
         Example("Finish a run that Ctrl-C or a power cut interrupted (the same command,\n"
                 "with --resume):",
                 {"pixdoc-cli convert /srv/scans /srv/pdf -j 4 --resume"}) +
         Example("Spread a run over 40 tasks of a Slurm cluster whose nodes share /archive\n"
                 "(the source tree's scripts/slurm-convert does the same in one command):",
                 {"pixdoc-cli plan /archive/in /archive/pdf --shards 40",
                  "sbatch --array=0-39 --requeue --cpus-per-task=8 --wrap \\",
                  "  'pixdoc-cli convert --plan /archive/pdf.pixdoc-run \\",
                  "   --shard \"$SLURM_ARRAY_TASK_ID\" -j \"$SLURM_CPUS_PER_TASK\"'",
                  "sbatch --dependency=afterany:ARRAY_JOB_ID \\",
                  "  --wrap 'pixdoc-cli merge /archive/pdf.pixdoc-run'"}) +
         Example("Convert the scans a scanning station drops into /srv/incoming as they\n"
                 "arrive, until stopped:",
                 {"pixdoc-cli watch /srv/incoming /srv/pdf --log-dir /srv/logs -j 2"});
}

// The systemd user service that runs a watch for a folder pair.
std::string WatchedFoldersSection() {
  return ".SH WATCHED FOLDERS\n" +
         Paragraph("The package installs the systemd user service pixdoc-watch@.service,\n"
                   "which runs pixdoc-cli watch for one folder pair from the user's login\n"
                   "on, starts it again when it fails, and stops it with SIGTERM (a watch\n"
                   "ended so exits with 143, which the service counts as a clean stop).\n"
                   "Each pair is an instance named after a file\n"
                   "~/.config/pixdoc/watch/NAME.conf of three settings:") +
         ".PP\n.RS 4\n.EX\n" +
         RoffText("PIXDOC_WATCH_INPUT=/srv/incoming\n"
                  "PIXDOC_WATCH_OUTPUT=/srv/pdf\n"
                  "PIXDOC_WATCH_OPTIONS=--log-dir /srv/logs -j 2 --settle 10") +
         "\n.EE\n.RE\n" +
         Paragraph("PIXDOC_WATCH_OPTIONS holds the options of watch, split at blanks (a\n"
                   "value cannot hold a blank there). Then:") +
         ".PP\n.RS 4\n.EX\n" +
         RoffText("systemctl --user enable --now pixdoc-watch@NAME\n"
                  "journalctl --user -u pixdoc-watch@NAME") +
         "\n.EE\n.RE\n" +
         Paragraph("The first command starts the watch now and at every login (for a\n"
                   "watch that runs without a login, loginctl enable-linger USER); the\n"
                   "second shows what it printed. The logs are the two log files, in\n"
                   "--log-dir or the state folder.");
}

std::string Header(std::string_view name) {
  return ".\\\" Made from the option table of pixdoc-cli; do not edit.\n.TH " +
         std::string(name) + " 1 \"\" \"pixdoc " + kPixdocVersion + "\" \"User Commands\"\n";
}

}  // namespace

std::string RoffText(std::string_view text) {
  std::string roff;
  bool lineStart = true;
  for (std::size_t at = 0; at < text.size();) {
    const std::uint32_t code = NextCodePoint(text, at);
    if (lineStart && (code == '.' || code == '\'')) roff += "\\&";
    lineStart = code == '\n';
    if (code == '\\') {
      roff += "\\e";
    } else if (code == '-') {
      roff += "\\-";
    } else if (code < 0x80) {
      roff += static_cast<char>(code);
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\[u%04X]", static_cast<unsigned>(code));
      roff += escape;
    }
  }
  return roff;
}

std::string CliManualPage() {
  std::string page = Header("PIXDOC-CLI") + ".SH NAME\npixdoc\\-cli \\- " +
                     RoffText(CommandSummary()) + "\n.SH SYNOPSIS\n";
  for (const std::string_view form : UsageForms()) {
    page += ".B pixdoc\\-cli\n" + RoffText(form) + "\n.br\n";
  }
  page += ".SH DESCRIPTION\n";
  for (const std::string_view paragraph : DescriptionParagraphs()) page += Paragraph(paragraph);
  return page + OptionsSection() + ExitStatusSection() + FilesSection() + EnvironmentSection() +
         WatchedFoldersSection() + ExamplesSection() +
         ".SH SEE ALSO\n.BR pixdoc (1),\n.BR systemd.service (5)\n";
}

std::string WindowManualPage() {
  return Header("PIXDOC") + ".SH NAME\npixdoc \\- " +
         RoffText("the desktop window of pixdoc: scanned images to PDF files") +
         "\n.SH SYNOPSIS\n.B pixdoc\n.br\n.B pixdoc \\-\\-version\n.SH DESCRIPTION\n" +
         RoffText("pixdoc (青禾pixdoc转换器) converts one image, or every image of a folder\n"
                  "tree, into PDF files, one PDF per image, in an output tree that mirrors\n"
                  "the input tree. Its settings panel holds the compression factors, the\n"
                  "JBIG2 and JPEG 2000 choices, the text-layer (OCR) switches and language,\n"
                  "and the file masks of a folder run. One window runs per user; starting\n"
                  "it again while it runs ends the second process at once.") +
         "\n.PP\n" +
         RoffText("The settings come back at the next start from pixdoc.ini in the state\n"
                  "folder; the logs, the state folder, the deployment root and the\n"
                  "environment are those of pixdoc-cli(1), the same conversion on the\n"
                  "command line.") +
         "\n.SH OPTIONS\n.TP\n.B \\-\\-version\n" + RoffText("print the program's version.") +
         "\n.SH SEE ALSO\n.BR pixdoc\\-cli (1)\n";
}

}  // namespace pixdoc::cli
