#include "accepted_options.h"
#include "command_line.h"

namespace pixdoc::cli {
namespace {

constexpr const char* kIntroduction = R"(pixdoc-cli - turn scanned images into PDF files, one PDF per image

Usage:
  pixdoc-cli convert INPUT OUTPUT_FOLDER [options]
  pixdoc-cli plan INPUT OUTPUT_FOLDER --shards N [--run-folder DIR] [options]
  pixdoc-cli convert --plan RUN_FOLDER --shard K [-j N] [-q]
  pixdoc-cli merge RUN_FOLDER [--log-dir DIR] [-q]
  pixdoc-cli --help

INPUT is either one image file or a folder. For a folder, every image in it
and in all folders below it whose name fits the mask list is converted, and
the folders below INPUT are made again below OUTPUT_FOLDER: INPUT/2019/a.tif
becomes OUTPUT_FOLDER/2019/a.pdf. A PDF is named after its image without the
image's extension, so a.jpg and a.tif in one folder both write a.pdf (the
later one wins). Missing output folders are created. Every page of an image
(a multi-page TIFF has several) becomes one PDF page.

A PDF is "qualified" when it is not larger than its image, otherwise
"unqualified". Qualified results go to the qualified log, unqualified results
and failed images to the unqualified log. Both logs are printed while the run
goes on and saved at the end as 处理日志_合格.txt and 处理日志_不合格.txt
(UTF-8, CR LF line ends). An image that cannot be converted is logged with
its size and the run goes on with the next one. A folder that cannot be read
is logged with the reason and counts as an error; the rest is converted.

Ctrl-C (SIGINT) or SIGTERM ends a run cleanly: no new image is started, an
image waiting for the JBIG2 encoder is dropped (no PDF is left under its
name), both logs are saved with the summary "处理中断!" and the number of
images done, and the temporary files are removed. A second Ctrl-C ends the
program at once. A PDF appears under its final name only when it is complete.

While a run goes on, OUTPUT_FOLDER holds its journal, the hidden file
.pixdoc-journal, with the result of every finished image; a run that ends
removes it. After an interruption (Ctrl-C, a killed process, a power cut)
the same command with --resume converts only what is left and then writes
both logs for the whole run, as an uninterrupted run would have. An image
whose source changed since it was converted is converted again. A resume
whose input, masks or settings differ from the interrupted run's is refused
with what changed. A run without --resume into a folder that holds the
journal of an interrupted run is refused: add --resume, or remove the
journal to convert everything again.

A run can be split over several machines that share the file system (a
Slurm cluster: see scripts/slurm-convert). plan collects the images as a run
would and writes the numbered list, the settings and the shards into the run
folder; it holds OUTPUT_FOLDER for the run until the merge. convert --plan
converts one shard and appends each finished image's result to the shard's
own record file; run again after being killed, it converts only what that
shard had not finished. merge writes both logs and the summary for the whole
run in the plan's order, as a run on one machine would, names the images
that have no result, counts them as errors, and ends with the same exit
status as convert. Resubmit the shards it names, then merge again.
)";

constexpr const char* kClosing = R"(
Options may also be written as --name=value.

While a run goes on, a terminal shows a progress line: images done of the
total, the current file, the time used and the time left.

Exit status:
  0   every image was converted and qualified (also when none was found)
  1   some PDFs are larger than their images, no image failed
  2   at least one image failed, a folder could not be read, or the run
      itself failed
  64  the command line is wrong (nothing was converted)
  130 the run was interrupted by SIGINT (Ctrl-C)
  143 the run was interrupted by SIGTERM
)";

std::string Section(const char* heading, OptionSection section) {
  std::string text = std::string("\n") + heading + "\n";
  for (const AcceptedOption& option : AcceptedOptions()) {
    if (option.section == section) text += OptionHelp(option);
  }
  return text;
}

}  // namespace

std::string HelpText() {
  return kIntroduction + Section("Compression:", OptionSection::Compression) +
         Section("Text layer:", OptionSection::TextLayer) + Section("Run:", OptionSection::Run) +
         Section("Runs over several machines:", OptionSection::Cluster) +
         kClosing;
}

}  // namespace pixdoc::cli
