// The check that the OCR set-up works: the helper recognises its built-in
// sample page and the text holds an expected phrase, and the vertical models
// of Chinese, Japanese and Korean are installed.
#pragma once

#include <string>
#include <vector>

namespace pixdoc::ocr {

// Runs RunOcr on the program's folder + "demo" (a name the helper answers
// with its built-in sample page; no such file exists) and succeeds when the
// text contains `expectedPhrase` (UTF-8; empty: "开发环境"), compared
// exactly. A success is remembered: later calls in this process return true
// at once (a run also remembers it across processes, run/ocr_check_memory.h). A failed check is tried again by the next call. The sample page
// the helper may leave is deleted. RunOcr's exceptions reach the caller;
// without the helper the in-process recognizer raises
// "图像信息获取失败!" + ProgramFolder() + "demo".
[[nodiscard]] bool CheckOcrEnvironment(const std::string& helperPath,
                                       const std::string& expectedPhrase, bool optionFlag);

// Whether the helper loads the model of the language of row `languageCode`
// (0 to 6, as a page's request gives it) and reads the sample page with it;
// what it reads is not judged, the sample being Chinese. True at once for
// row 0, whose model CheckOcrEnvironment reads. A model that cannot be
// loaded is kept for DamagedOcrModels, a failure for LastOcrCheckFailure.
[[nodiscard]] bool CheckOcrLanguage(const std::string& helperPath, int languageCode);

// Whether the vertical model of the language of row `languageCode` loads
// and reads a page, in this process; true for a language without one or
// without it installed (the run names a missing model itself).
[[nodiscard]] bool CheckVerticalModel(int languageCode);

// Whether pages can be turned upright: the orientation model is installed
// and the engine loads it (the engine then stays loaded for this thread).
[[nodiscard]] bool CheckOrientationEnvironment();

// The models that the calling thread's checks since ForgetDamagedOcrModels
// found installed but could not load or read with ("eng", "osd"), in the
// order found.
[[nodiscard]] std::vector<std::string> DamagedOcrModels();
void ForgetDamagedOcrModels();

// Why the calling thread's last check failed, as far as the helper said
// (its report, or that the sample's text lacked the phrase); empty when it
// passed or nobody said.
[[nodiscard]] std::string LastOcrCheckFailure();

// Back to "not checked" (for tests).
void ForgetOcrEnvironmentCheck();

}  // namespace pixdoc::ocr
