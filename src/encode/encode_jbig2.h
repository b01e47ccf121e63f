// The bridge to the JBIG2 encoder executable: one page in, one JBIG2 file out.
#pragma once

#include <string>

namespace pixdoc {

// Encodes inputFile (any image the imaging layer reads; a 1-bit BMP is passed
// as it is, anything else is thresholded at 128 into a work BMP in the
// temporary folder) with the encoder at encoderPath in symbol mode, the
// threshold clamped to 0.4 .. 0.9, into outputFile. Raises pixdoc::Error:
// "文件不存在!" + encoderPath or inputFile, "图像文件加载失败!" + inputFile,
// "未知的图像类型!" + inputFile, "图像文件保存失败!" + work BMP, or the delete
// message of DeleteFileRetry; these checks come first, in this order.
// Then the encoder's own failure: kJbig2EncodeFailed + encoderPath + "," +
// the reason (DescribeOutcome of run_and_wait.h: could not start, exit
// status, signal, given up, stopped after its time limit (Jbig2TimeLimit of
// encoder_time_limit.h); or kJbig2NothingWritten when it exited with 0 but
// left outputFile missing or empty). After that failure no outputFile is
// left behind.
void EncodeJbig2(const std::string& encoderPath, const std::string& inputFile,
                 const std::string& outputFile, double threshold);

inline constexpr const char* kJbig2EncodeFailed = "JBIG2编码失败!";
inline constexpr const char* kJbig2NothingWritten = "未写出数据";

// The work file EncodeJbig2 writes for inputs that are not 1-bit BMPs. The
// name is part of the encoder bridge's published behaviour (the work files of
// one call have fixed names in the temporary folder, which is why only one
// call runs at a time), so it stays as it has always been although "demo"
// says nothing: it is the thresholded 1-bit copy of the page that the encoder
// reads.
inline constexpr const char* kJbig2WorkBmpName = "img2jbig2_demo.bmp";

}  // namespace pixdoc
