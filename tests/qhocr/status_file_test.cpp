// How the OCR helper answers: the status code and exit status of each
// outcome, and the status a failed recognition gets from its error's kind.
#include <gtest/gtest.h>

#include "helpers/qhocr/status_file.h"
#include "src/util/error.h"

namespace pixdoc::qhocr {
namespace {

TEST(HelperStatus, EachOutcomeHasItsCodeAndExitStatus) {
  const struct {
    HelperStatus status;
    const char* code;
    int exitStatus;
  } cases[] = {
      {HelperStatus::Ok, "ok", 0},
      {HelperStatus::BadArguments, "e1", 1},
      {HelperStatus::ImageUnreadable, "e2", 2},
      {HelperStatus::LanguageMissing, "e3", 3},
      {HelperStatus::RecognitionFailed, "e4", 4},
      {HelperStatus::ResultNotWritten, "e5", 5},
      {HelperStatus::Unexpected, "e9", 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusCode(c.status), c.code);
    EXPECT_EQ(ExitStatusOf(c.status), c.exitStatus) << c.code;
  }
}

// The kind decides, never the text: a message that merely starts like an
// image-loading failure is still a failed recognition.
TEST(HelperStatus, ARecognitionErrorIsSortedByItsKind) {
  const struct {
    Error error;
    HelperStatus status;
  } cases[] = {
      {Error("文件不存在!\r\n/scans/a.tif", ErrorKind::ImageUnreadable),
       HelperStatus::ImageUnreadable},
      {Error("图像信息获取失败!/scans/a.tif", ErrorKind::ImageUnreadable),
       HelperStatus::ImageUnreadable},
      {Error("ocr识别插件没有安装!", ErrorKind::OcrNotInstalled), HelperStatus::LanguageMissing},
      {Error("图像保存失败!/tmp/ocr_temp.tif"), HelperStatus::RecognitionFailed},
      {Error("图像信息获取失败!/scans/a.tif"), HelperStatus::RecognitionFailed},
      {Error("the OCR engine could not read the page"), HelperStatus::RecognitionFailed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusOfRecognitionError(c.error), c.status) << c.error.Message();
  }
}

}  // namespace
}  // namespace pixdoc::qhocr
