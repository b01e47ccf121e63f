// The bridge to the JBIG2 encoder executable: one page in, one JBIG2 file out.
#pragma once

#include <string>
#include <vector>

#include "os/child_process.h"

namespace pixdoc {

// Encodes inputFile (any image the imaging layer reads; a 1-bit BMP is passed
// as it is, anything else is thresholded at 128 into a work BMP in the
// temporary folder) with the encoder at encoderPath in symbol mode, the
// threshold clamped to 0.4 .. 0.9, into outputFile. Raises pixdoc::Error:
// "文件不存在!" + encoderPath or inputFile, "图像文件加载失败!" + inputFile,
// "未知的图像类型!" + inputFile, "图像文件保存失败!" + work BMP, or the delete
// message of DeleteFileRetry. Whether the encoder produced output is not
// checked here: a missing or empty outputFile shows when the PDF loads it.
void EncodeJbig2(const std::string& encoderPath, const std::string& inputFile,
                 const std::string& outputFile, double threshold);

// The work file EncodeJbig2 writes for inputs that are not 1-bit BMPs.
inline constexpr const char* kJbig2WorkBmpName = "img2jbig2_demo.bmp";

// Starts program with args (no shell) and waits for it in 100 ms slices,
// pumping messages between slices. True when it was started and has ended;
// false when it could not start or the application began terminating (the
// child is then stopped, so nothing keeps writing into files being removed).
bool RunAndWait(const std::string& program, const std::vector<std::string>& args,
                const os::SpawnOptions& options);

}  // namespace pixdoc
