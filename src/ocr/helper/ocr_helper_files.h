// Which OCR helper executable runs, and the files of one helper call.
#pragma once

#include <string>

namespace pixdoc::ocr {

// The helper executable of a helper path: its folder (the program's folder
// when the path names none) + its file name; a path without a file name
// names "hmocr" when that file is in the folder, else "qhocr".
[[nodiscard]] std::string ResolveHelperFile(const std::string& helperPath);

// The files of one call, all in the work folder (OcrWorkFolder). The helper
// finds each of them from its arguments: the status file and the sample it
// may leave are in the folder of its temporary image (argument 5), named
// after the helper's own file name.
struct HelperFiles {
  std::string pageImage;       // helper base + "_temp0.tif": a given bitmap, written by the runner
  std::string helperImage;     // helper base + "_temp.tif": the helper's own temporary image
  std::string textResult;      // image base + ".txt"
  std::string documentResult;  // image base + ".xml"
  std::string status;          // helper base + "_ocrflag.txt": "ok..." or a failure report
  std::string demoSample;      // helper base + "_ocrdemo.tif": the built-in sample page
};

// The files for `helperFile` recognising `imagePath` (for a bitmap: the
// page image of the same table), in `workFolder` (ending with "/").
[[nodiscard]] HelperFiles HelperFilesFor(const std::string& workFolder,
                                         const std::string& helperFile,
                                         const std::string& imagePath);

// HelperFilesFor's page image, for the runner that writes it before it knows
// the rest.
[[nodiscard]] std::string PageImageFor(const std::string& workFolder,
                                       const std::string& helperFile);

}  // namespace pixdoc::ocr
