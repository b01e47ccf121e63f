#include "command_line.h"

namespace pixdoc::cli {

std::string HelpText() {
  return R"(pixdoc-cli - turn scanned images into PDF files, one PDF per image

Usage:
  pixdoc-cli convert INPUT OUTPUT_FOLDER [options]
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
its size and the run goes on with the next one.

Compression:
  --colour-factor N   JPEG 2000 rate of colour pages in thousandths: a bigger
                      number gives bigger, better PDFs. 0 to 1000, default 15.
  --gray-factor N     the same for grey pages. 0 to 1000, default 3.
  --bw-factor N       JBIG2 threshold of black-and-white pages, 0.4 + N/2000:
                      a bigger number keeps more detail. 0 to 1000, default 1.
  --jpeg-quality N    JPEG quality of colour pages written as JPEG.
                      0 to 100, default 80.
  --bw-g4             write black-and-white pages as CCITT Group 4 instead of
                      JBIG2.
  --bw-as-colour      treat black-and-white pages like colour pages.
  --colour-jpeg       write colour and grey pages as JPEG instead of JPEG 2000.

Text layer:
  --two-layer         add a searchable OCR text layer. Not available in this
                      build: the run is refused.
  --text-red          show the OCR text in red instead of invisibly.
  --ocr-lang L        OCR language: a code 0 to 6 or its name: 0 简体中文
                      (chi_sim), 1 繁体中文 (chi_tra), 2 英文 (eng), 3 朝鲜文
                      (kor), 4 日文 (jpn), 5 俄文 (rus), 6 法文 (fra). Default 0.

Run:
  --masks LIST        which files of a folder are images to convert, by their
                      extension: "*.jpg,*.tif" (the default). Masks are
                      separated by commas, semicolons or blanks; "*.*" takes
                      every file, "*" files without extension. Masks are not
                      wildcard patterns: "*.jp?" finds nothing.
  --log-dir DIR       folder for the two log files (created when missing).
                      Default: the folder of the pixdoc-cli program, or
                      ~/.local/state/qhsoft/ when that folder is not writable.
  -q, --quiet         print only messages, the summary and the log paths, not
                      the logs and not the progress line.
  -h, --help          print this text.
  --                  everything after it is a name, even when it begins
                      with "-".

Options may also be written as --name=value.

While a run goes on, a terminal shows a progress line: images done of the
total, the current file, the time used and the time left.

Exit status:
  0   every image was converted and qualified (also when none was found)
  1   some PDFs are larger than their images, no image failed
  2   at least one image failed, or the run itself failed
  64  the command line is wrong (nothing was converted)
)";
}

}  // namespace pixdoc::cli
