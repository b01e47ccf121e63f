// The text files beside a two-layer PDF (ALTO, hOCR, plain text), written
// like the PDF: each grows page by page under a hidden name in the PDF's
// folder and takes its final name only complete, just before the PDF does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/image/staged_output.h"
#include "src/ocr/text_layer/text_outputs.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc {

// The beginning of every message about a text file that could not be
// written; followed by the file's final path and the system's reason.
inline constexpr const char* kTextOutputFailed = "文本文件保存失败!";

// The final paths of the text files a conversion to `pdfPath` writes with
// `settings`, in the order alto, hocr, txt; none without a text layer.
[[nodiscard]] std::vector<std::string> TextOutputPaths(const std::string& pdfPath,
                                                       const ConversionSettings& settings);

// What read the words with `settings`: the engine, its version and model;
// `vertical` adds the model of vertical columns.
[[nodiscard]] ocr::TextSoftware RecognitionSoftware(const ConversionSettings& settings,
                                                    bool vertical);

class TextOutputFiles {
 public:
  // The hidden files of the kinds in `kinds` beside `pdfPath`; raises
  // kTextOutputFailed + path + " " + reason when one cannot be made.
  TextOutputFiles(const std::string& pdfPath, int kinds);
  // Removes the hidden files unless published; withdraws nothing published.
  ~TextOutputFiles();
  TextOutputFiles(const TextOutputFiles&) = delete;
  TextOutputFiles& operator=(const TextOutputFiles&) = delete;

  // Appends a page (the next page of the PDF). The heads are written before
  // the first page, from `software` as it stands then.
  void AddPage(const ocr::OutputPage& page, const ocr::TextSoftware& software);
  // Ends every file (a PDF without pages still gets complete files) and
  // gives each its final name. Raises kTextOutputFailed + path + " " +
  // reason; files already renamed stay.
  void Publish(const ocr::TextSoftware& software);
  // Removes the files this object published (the PDF they go with could not
  // take its name).
  void Withdraw();

  [[nodiscard]] bool Empty() const { return files_.empty(); }

 private:
  struct File;
  void WriteHeads(const ocr::TextSoftware& software);
  std::vector<std::unique_ptr<File>> files_;
  bool headsWritten_ = false;
};

}  // namespace pixdoc
