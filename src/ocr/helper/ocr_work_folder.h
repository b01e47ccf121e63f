// The folder in which the OCR runner exchanges files with the OCR helper.
#pragma once

#include <string>

namespace pixdoc::ocr {

// A folder private to this process and to the calling thread, inside the
// process's temporary folder (made on first use, "ocr_<pid>_..."), ending
// with "/". The helper's page images and results keep fixed names, so two
// processes or two worker threads that shared one folder would read each
// other's pages; here each has its own. The folders go with the temporary
// folder at process end, and a killed process's folders are removed by the
// next process that makes one. Made again when it has gone or the
// temporary folder was moved. Raises "文件夹创建失败!\r\n" + folder + ","
// + the reason.
[[nodiscard]] std::string OcrWorkFolder();

}  // namespace pixdoc::ocr
