// Recognition languages, named by the numeric language ids the converter
// stores (2052 simplified Chinese, 1028 traditional Chinese, 9 English,
// 18 Korean, 17 Japanese, 25 Russian, 12 French), and where their models are.
#pragma once

#include <string>

namespace pixdoc::ocrengine {

// The Tesseract model name for a language id ("chi_sim" for 2052); empty
// for an id outside the table.
[[nodiscard]] std::string ModelName(int languageId);

// The folder the models are loaded from, ending with "/": TESSDATA_PREFIX
// when it is set (Tesseract 5 takes it as the tessdata folder itself), else
// Debian's /usr/share/tesseract-ocr/5/tessdata/.
[[nodiscard]] std::string TessdataFolder();

// Whether the engine is installed for the language: its model is a regular
// file in TessdataFolder(). False for an id outside the table.
[[nodiscard]] bool EngineInstalled(int languageId);

}  // namespace pixdoc::ocrengine
