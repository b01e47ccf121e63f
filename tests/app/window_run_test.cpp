// Runs started from the main window's buttons with the real conversion:
// both logs, the saved log files, the closing message, the selected tab, and
// a picture of the window after the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/os/message_pump.h"
#include "src/app/window/main_window.h"
#include "src/app/window/more_settings_dialog.h"
#include "src/app/window/progress_window.h"
#include "src/app/window/spin_edit.h"
#include "src/store/deploy.h"
#include "src/util/disk.h"
#include "tests/app/window_test_support.h"
#include "tests/ocrengine/rendered_pages.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scoped_env.h"

namespace pixdoc {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::ShownMessages;
using testing::WriteFile;

// A photograph-like colour picture: smooth gradients with a fixed noise.
void WriteColourJpeg(const std::string& path, int width, int height) {
  // RGB32 holds each pixel's exact colour until the JPEG encoder writes the file at quality 95.
  QImage image(width, height, QImage::Format_RGB32);
  // A fixed seed produces the same picture on every run, so file sizes and log lines repeat from
  // run to run.
  QRandomGenerator noise(20190304);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Noise from 0 to 23 is added to each channel, and the modulo keeps the sum within 0..255.
      // For example, 254 + 23 = 277 wraps to 21.
      const int n = static_cast<int>(noise.bounded(24));
      image.setPixel(x, y, qRgb((x * 255 / width + n) % 256, (y * 255 / height + n) % 256,
                                ((x + y) % 256 + n) % 256));
    }
  }
  // Creating the parent folders lets nested paths such as "卷1/page.bmp" or "in/单页.jpg" be written.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // An ASSERT inside a void helper only returns from the helper, but the calling test is still
  // marked as failed.
  ASSERT_TRUE(image.save(QString::fromStdString(path), "JPG", 95));
}

// A black-and-white page of "text": rows of small black blocks, 1 bit deep.
void WriteBilevelBmp(const std::string& path, int width, int height) {
  // Format_Mono uses one bit per pixel. After fill(0) every pixel uses index 0, which the colour
  // table makes white; index 1 is black.
  QImage image(width, height, QImage::Format_Mono);
  image.fill(0);
  image.setColor(0, qRgb(255, 255, 255));
  image.setColor(1, qRgb(0, 0, 0));
  // A fixed seed keeps the block pattern identical between runs.
  QRandomGenerator words(42);
  // Rows start at y=40 and are 36 pixels apart. The condition keeps each 18-pixel-tall block more
  // than 2 pixels above the bottom edge.
  for (int line = 40; line + 20 < height; line += 36) {
    // Blocks are 10 pixels wide and placed every 14 pixels, which leaves 4-pixel gaps, and they
    // stop before a right margin of about 40 pixels.
    for (int x = 40; x + 12 < width - 40; x += 14) {
      // About one block in six is skipped, which makes wider gaps between the "words".
      if (words.bounded(6) == 0) continue;
      for (int y = line; y < line + 18; ++y) {
        for (int dx = 0; dx < 10; ++dx) image.setPixel(x + dx, y, 1);
      }
    }
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(image.save(QString::fromStdString(path), "BMP"));
}

// A QTextDocument always has at least one block, so an empty memo yields one empty string. That is
// why the single-image test also accepts {""}.
std::vector<std::string> MemoLines(QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
    lines.push_back(block.text().toStdString());
  }
  return lines;
}

// Every line, including the last, is followed by end, which matches log files whose last line ends
// in CRLF.
std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Matches a substring anywhere in any of the lines.
bool Contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// Records each folder-picker request: its caption and the newStyle flag passed to the picker.
struct PickerCall {
  std::string title;
  bool newStyle;
};

class WindowRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window's state is saved to a file in the scratch folder, so
    // ClosingDuringARunWaitsForItsEnd can read it back.
    ClearDeploymentState();
    form_.SetStateFile(scratch_.File("state.ini"));
    form_.show();
    // Processes events for up to 10 seconds until Jbig2ExePath returns a non-empty path, so no run
    // below starts before that path is known.
    QTRY_VERIFY_WITH_TIMEOUT(!Jbig2ExePath().empty(), 10000);
    RunOptions options;
    // The log files go under the scratch folder, where FolderRunLogsEveryImage compares them with
    // the memos.
    options.logFolder = scratch_.Path() + "logs/";
    std::filesystem::create_directories(options.logFolder);
    form_.SetRunOptions(options);
    // Cleared so that each test sees only the messages shown by its own run.
    ShownMessages().clear();
  }

  // Answers are handed out in call order; calls_.size() right after the push is the 1-based call
  // number. With {input, output}, call 1 gets input, call 2 gets output, and any later call gets
  // an empty string, which CancelledPickersStartNoRun shows acts as a cancel.
  void AnswerPickers(std::vector<std::string> answers) {
    calls_.clear();
    // The answers are captured by value, so the picker still holds them after AnswerPickers
    // returns.
    form_.SetFolderPicker([this, answers](const std::string& title, const std::string&,
                                          bool newStyle) {
      calls_.push_back({title, newStyle});
      return calls_.size() <= answers.size() ? answers[calls_.size() - 1] : std::string();
    });
  }

  // Members are destroyed in reverse order of declaration, so form_ is destroyed before scratch_.
  ScratchFolder scratch_;
  MainWindow form_;
  std::vector<PickerCall> calls_;
};

TEST_F(WindowRunTest, FolderRunLogsEveryImageAndSelectsTheUnqualifiedTabOnErrors) {
  const std::string input = scratch_.Path() + "扫描/";
  const std::string output = scratch_.Path() + "pdf/";
  WriteColourJpeg(input + "photo.jpg", 480, 360);
  WriteBilevelBmp(input + "卷1/page.bmp", 800, 600);
  // This text is 19 bytes long, the size the unqualified log reports for this file.
  WriteFile(input + "卷1/broken.jpg", "not an image at all");
  // This file does not match the mask list, so it is not counted among the 3 images.
  WriteFile(input + "notes.txt", "not in the mask list");
  // The spaces around the list are part of this case; the run still counts photo.jpg, page.bmp and
  // broken.jpg.
  form_.maskListEdit->setText(" *.jpg,*.bmp ");
  AnswerPickers({input, output});

  bool progressShown = false;
  // The hook runs whenever the run pumps messages. It notes whether a progress window exists, and
  // it processes Qt events only while the run button is disabled, that is, during the run.
  os::SetPumpHook([&] {
    if (CurrentProgressWindow() != nullptr) progressShown = true;
    if (!form_.folderRunButton->isEnabled()) QApplication::processEvents();
  });
  form_.folderRunButton->click();
  // Puts back a hook that always processes events, for any later pumps.
  os::SetPumpHook([] { QApplication::processEvents(); });

  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].title, "请选择图像路径");
  // The image-folder picker is called with newStyle false, and the output picker with true.
  EXPECT_FALSE(calls_[0].newStyle);
  EXPECT_EQ(calls_[1].title, "请选择pdf保存路径");
  EXPECT_TRUE(calls_[1].newStyle);
  EXPECT_TRUE(progressShown);

  const std::vector<std::string> qualified = MemoLines(form_.qualifiedLog);
  const std::vector<std::string> unqualified = MemoLines(form_.unqualifiedLog);
  ASSERT_GE(qualified.size(), 4u);
  EXPECT_EQ(qualified[0], "处理目录:" + input);
  EXPECT_EQ(qualified[1], "输出目录:" + output);
  EXPECT_EQ(qualified[2], "共3个图像");
  EXPECT_TRUE(qualified.back().ends_with(" 处理完毕!其中有1个错误")) << qualified.back();
  // Either the error's reason or the file's path must appear in the unqualified log.
  EXPECT_TRUE(Contains(unqualified, "not an image") || Contains(unqualified, input + "卷1/broken.jpg"));
  EXPECT_TRUE(Contains(unqualified, input + "卷1/broken.jpg 大小:19"));
  // The unqualified log ends with a separator line of dashes.
  EXPECT_EQ(unqualified.back(), "----------");
  EXPECT_FALSE(Contains(qualified, "broken.jpg"));

  // The output keeps the input's subfolders, and each image becomes a .pdf with the same base
  // name.
  EXPECT_TRUE(FolderExists(output + "卷1"));
  EXPECT_GT(FileSize64(output + "photo.pdf", {.missingAsZero = true}), 0u);
  EXPECT_GT(FileSize64(output + "卷1/page.pdf", {.missingAsZero = true}), 0u);

  // Because there was one error, the unqualified tab is brought to the front.
  EXPECT_EQ(form_.tabs->currentIndex(), kUnqualifiedTab);
  ASSERT_FALSE(ShownMessages().empty());
  EXPECT_EQ(ShownMessages().back().text, "处理完毕!其中有1个错误");
  EXPECT_EQ(ShownMessages().back().caption, "提示");
  EXPECT_EQ(form_.statusPanel->text(), form_.statusPanel->toolTip());
  // The run's progress bar is back at 0 once the run has ended.
  EXPECT_EQ(form_.runProgress->value(), 0);
  EXPECT_TRUE(form_.folderRunButton->isEnabled());
  EXPECT_TRUE(form_.singleImageButton->isEnabled());

  const std::string logs = scratch_.Path() + "logs/";
  // Each saved log holds exactly its memo's lines, each ending in CRLF.
  EXPECT_EQ(ReadFile(logs + "处理日志_合格.txt"), Joined(qualified, "\r\n"));
  EXPECT_EQ(ReadFile(logs + "处理日志_不合格.txt"), Joined(unqualified, "\r\n"));

  // The picture of the window after a run, at its designed size, showing
  // the qualified log.
  form_.SelectTab(kQualifiedTab);
  // showNormal followed by resize gives a picture of the same size however the window was shown
  // before.
  form_.showNormal();
  form_.resize(MainWindow::kDesignedWidth, MainWindow::kDesignedHeight);
  QApplication::processEvents();
  const QImage shot = form_.grab().toImage();
  EXPECT_EQ(shot.size(), QSize(MainWindow::kDesignedWidth, MainWindow::kDesignedHeight));
  // The picture is written under tests next to the build's bin folder; a non-empty
  // PIXDOC_SCREENSHOT names one more place to save a copy.
  const std::string picture = std::string(PIXDOC_BIN_DIR) + "/../tests/main-window.png";
  EXPECT_TRUE(shot.save(QString::fromStdString(picture)));
  if (const char* wanted = std::getenv("PIXDOC_SCREENSHOT"); wanted != nullptr && *wanted) {
    EXPECT_TRUE(shot.save(QString::fromUtf8(wanted)));
  }
}

TEST_F(WindowRunTest, SingleImageRunOfAQualifiedImageSelectsTheQualifiedTab) {
  const std::string image = scratch_.Path() + "in/单页.jpg";
  const std::string output = scratch_.Path() + "out/";
  WriteColourJpeg(image, 320, 240);
  // The image picker must be called with the main window as its owner.
  form_.SetImagePicker([&](QWidget* owner) {
    EXPECT_EQ(owner, &form_);
    return image;
  });
  // For a single image, only the output folder is asked for.
  AnswerPickers({output});
  form_.singleImageButton->click();

  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].title, "请选择pdf保存路径");
  EXPECT_TRUE(calls_[0].newStyle);
  const std::vector<std::string> qualified = MemoLines(form_.qualifiedLog);
  ASSERT_GE(qualified.size(), 4u);
  EXPECT_EQ(qualified[0], "处理文件:" + image);
  EXPECT_EQ(qualified[2], "共1个图像");
  EXPECT_TRUE(qualified.back().ends_with(" 处理完毕!")) << qualified.back();
  EXPECT_TRUE(MemoLines(form_.unqualifiedLog).empty() ||
              MemoLines(form_.unqualifiedLog) == std::vector<std::string>{""});
  // There were no errors, so the qualified tab is selected.
  EXPECT_EQ(form_.tabs->currentIndex(), kQualifiedTab);
  EXPECT_GT(FileSize64(output + "单页.pdf", {.missingAsZero = true}), 0u);
  ASSERT_FALSE(ShownMessages().empty());
  EXPECT_EQ(ShownMessages().back().text, "处理完毕!");
}

TEST_F(WindowRunTest, CancelledPickersStartNoRun) {
  const std::string before = form_.qualifiedLog->toPlainText().toStdString();
  AnswerPickers({});
  // Cancelling the input-folder picker means no output folder is asked for.
  form_.folderRunButton->click();
  EXPECT_EQ(calls_.size(), 1u);  // no input folder: no output asked
  AnswerPickers({scratch_.Path()});
  // Here the input folder is given but the output is cancelled: two picker calls, and still no
  // run.
  form_.folderRunButton->click();
  EXPECT_EQ(calls_.size(), 2u);
  AnswerPickers({scratch_.Path()});
  form_.SetImagePicker([](QWidget*) { return std::string(); });
  // An empty image path stops the single-image run before any folder picker is called.
  form_.singleImageButton->click();
  EXPECT_EQ(calls_.size(), 0u);  // no image: no output asked
  // Nothing ran, so the memo is unchanged and no message was shown.
  EXPECT_EQ(form_.qualifiedLog->toPlainText().toStdString(), before);
  EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(WindowRunTest, RunButtonsWaitWhileARunIsUnderWay) {
  const std::string input = scratch_.Path() + "many/";
  // Two small images make the run active during at least some of the pumps.
  for (int i = 0; i < 2; ++i) WriteColourJpeg(input + std::to_string(i) + ".jpg", 64, 48);
  AnswerPickers({input, scratch_.Path() + "out/"});
  bool sawDisabled = false;
  int nestedStarts = 0;
  os::SetPumpHook([&] {
    // While a run is active, both buttons must be disabled.
    if (form_.RunActive()) {
      sawDisabled = !form_.folderRunButton->isEnabled() && !form_.singleImageButton->isEnabled();
      // A click that reaches the handler anyway must not start a second run.
      const size_t callsBefore = calls_.size();
      // Calling the handler directly bypasses the disabled button; a new picker call would mean a
      // second run had started.
      form_.OnFolderRunClicked();
      if (calls_.size() != callsBefore) ++nestedStarts;
    }
    QApplication::processEvents();
  });
  form_.folderRunButton->click();
  os::SetPumpHook([] { QApplication::processEvents(); });
  EXPECT_TRUE(sawDisabled);
  EXPECT_EQ(nestedStarts, 0);
  EXPECT_FALSE(form_.RunActive());
}

TEST_F(WindowRunTest, ClosingDuringARunWaitsForItsEnd) {
  const std::string input = scratch_.Path() + "close/";
  WriteColourJpeg(input + "a.jpg", 64, 48);
  AnswerPickers({input, scratch_.Path() + "out/"});
  // A value the test can find again in the saved state file after closing, under the key
  // SpinEdit2.
  form_.grayFactorEdit->SetText("9");
  bool closeAsked = false;
  bool stayedOpen = true;
  os::SetPumpHook([&] {
    if (form_.RunActive() && !closeAsked) {
      closeAsked = true;
      // close() during a run must not hide the window at once, so visibility is read right after
      // the call.
      form_.close();
      stayedOpen = form_.isVisible();
    }
    QApplication::processEvents();
  });
  form_.folderRunButton->click();
  os::SetPumpHook([] { QApplication::processEvents(); });
  EXPECT_TRUE(closeAsked);
  EXPECT_TRUE(stayedOpen);
  // The run finished, its message came, then the window closed and saved.
  EXPECT_TRUE(MemoLines(form_.qualifiedLog).back().ends_with(" 处理完毕!"));
  EXPECT_EQ(ShownMessages().back().text, "处理完毕!");
  EXPECT_FALSE(form_.isVisible());
  // The close that waited for the run to end still saved the state file.
  EXPECT_NE(ReadFile(scratch_.File("state.ini")).find("SpinEdit2=9"), std::string::npos);
}

// With "监视文件夹" a batch goes on watching its input folder: an image put
// there later is converted and logged, and pressing the batch button again
// ends the watch.
TEST_F(WindowRunTest, AWatchedBatchConvertsWhatArrivesUntilTheButtonIsPressedAgain) {
  const std::string input = scratch_.Path() + "hot/";
  const std::string output = scratch_.Path() + "hotpdf/";
  WriteColourJpeg(input + "first.jpg", 64, 48);
  WriteColourJpeg(scratch_.Path() + "late.jpg", 80, 60);
  AnswerPickers({input, output});
  // Turns on folder watching, so the batch keeps running after its first pass.
  form_.moreSettings->watchFolderBox->setChecked(true);
  bool dropped = false;
  bool pressed = false;
  QString buttonWhileWatching;
  // The 3-minute limit ends the watch even if the late image is never logged, so the test cannot
  // hang.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  os::SetPumpHook([&] {
    // Events are processed before the checks, so the run keeps moving even after pressed is set.
    QApplication::processEvents();
    // Nothing more is done once the stop button has been pressed, or while no run is active.
    if (!form_.RunActive() || pressed) return;
    // The existence of first.pdf shows that the first pass has written its output; at that point
    // the button is expected to read "停止监视".
    if (!dropped && std::filesystem::exists(output + "first.pdf")) {
      buttonWhileWatching = form_.folderRunButton->text();
      // Both paths are inside the scratch folder, so rename brings the finished file in a single
      // step and the watch never sees a partly written image.
      std::filesystem::rename(scratch_.Path() + "late.jpg", input + "late.jpg");
      dropped = true;
    } else if ((dropped && Contains(MemoLines(form_.qualifiedLog), "原图像:" + input + "late.jpg")) ||
               std::chrono::steady_clock::now() > limit) {
      // pressed is set before the click, so the nested pumps the click causes do not click again.
      pressed = true;
      form_.folderRunButton->click();
    }
  });
  form_.folderRunButton->click();
  os::SetPumpHook([] { QApplication::processEvents(); });

  EXPECT_TRUE(dropped);
  EXPECT_EQ(buttonWhileWatching, QString::fromUtf8("停止监视"));
  EXPECT_EQ(form_.folderRunButton->text(), QString::fromUtf8("批量转换"));
  EXPECT_FALSE(form_.RunActive());
  EXPECT_GT(FileSize64(output + "late.pdf", {.missingAsZero = true}), 0u);
  const std::vector<std::string> qualified = MemoLines(form_.qualifiedLog);
  EXPECT_TRUE(Contains(qualified, "原图像:" + input + "first.jpg"));
  EXPECT_TRUE(Contains(qualified, "原图像:" + input + "late.jpg"));
  // Stopping the watch ends the run as interrupted, after 2 images.
  EXPECT_TRUE(qualified.back().ends_with(" 处理中断!已处理2个图像")) << qualified.back();
  // The saved qualified log should start with the input and output folder lines, followed by every
  // memo line, each ending in CRLF.
  EXPECT_EQ(ReadFile(scratch_.Path() + "logs/处理日志_合格.txt"),
            "处理目录:" + input + "\r\n输出目录:" + output + "\r\n" + Joined(qualified, "\r\n"));
}

// A batch spread over worker processes of the pixdoc program shows the same
// memos as one converted image by image: records in image order, whatever
// order the workers finish in; the window stays responsive meanwhile.
TEST_F(WindowRunTest, FolderRunInWorkersKeepsTheMemosInImageOrder) {
  const std::string input = scratch_.Path() + "workers/";
  const std::string output = scratch_.Path() + "pdf/";
  // A large first image, so later ones finish before it.
  WriteColourJpeg(input + "a_large.jpg", 1600, 1200);
  // Four JPEGs and four BMPs, plus the large image and the broken file, make up the 10 images
  // counted below.
  for (int i = 0; i < 4; ++i) {
    WriteColourJpeg(input + "b" + std::to_string(i) + ".jpg", 120, 90);
    WriteBilevelBmp(input + "c" + std::to_string(i) + ".bmp", 400, 300);
  }
  WriteFile(input + "d_broken.jpg", "not an image at all");
  form_.maskListEdit->setText("*.jpg,*.bmp");

  // Runs the same batch with the given number of jobs and returns both memos joined by a "--"
  // line. Parts that differ between runs are normalised.
  auto runWith = [&](int jobs) {
    RunOptions options;
    options.logFolder = scratch_.Path() + "logs/";
    options.jobs = jobs;
    // The worker processes are started from the pixdoc program in the build's bin folder.
    options.worker.program = std::string(PIXDOC_BIN_DIR) + "/pixdoc";
    form_.SetRunOptions(options);
    AnswerPickers({input, output});
    int pumps = 0;
    os::SetPumpHook([&] {
      ++pumps;
      QApplication::processEvents();
    });
    form_.folderRunButton->click();
    os::SetPumpHook([] { QApplication::processEvents(); });
    // The hook ran at least once, so the window's events were processed while the run went on.
    EXPECT_GT(pumps, 0);
    std::vector<std::string> lines = MemoLines(form_.qualifiedLog);
    lines.push_back("--");
    for (const std::string& line : MemoLines(form_.unqualifiedLog)) lines.push_back(line);
    // A date and time at the start of a line, followed by a space, is replaced with "TS ".
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
    for (size_t i = 0; i < lines.size(); ++i) {
      lines[i] = std::regex_replace(lines[i], stamp, "TS ");
      // A PDF names the program that made it: this test in its own
      // process, pixdoc in a worker; the size after "转换后:" differs by that.
      if (i > 0 && lines[i - 1].starts_with("转换后:")) lines[i] = "PDF size";
    }
    return lines;
  };
  // Both runs write to the same output folder. The second run, with 3 jobs, must produce the same
  // memo lines as the first, with 1 job.
  const std::vector<std::string> one = runWith(1);
  const std::vector<std::string> three = runWith(3);
  EXPECT_EQ(three, one);
  ASSERT_GE(one.size(), 4u);
  EXPECT_EQ(one[2], "共10个图像");
  EXPECT_EQ(ShownMessages().back().text, "处理完毕!其中有1个错误");
  EXPECT_EQ(form_.runProgress->value(), 0);
  // No journal folder is left in the output folder after the run.
  EXPECT_FALSE(FolderExists(output + ".pixdoc-journal"));
}

// "双层pdf" with "ocr语言" 英文: the page's words are searchable in its PDF.
TEST_F(WindowRunTest, TwoLayerRunMakesThePageSearchable) {
  // The test is skipped unless convert and pdftotext are available.
  PIXDOC_REQUIRE_TOOLS("convert", "pdftotext");
  const std::string image = scratch_.Path() + "in/page.tif";
  std::filesystem::create_directories(scratch_.Path() + "in");
  // Renders two lines of English text in DejaVu Serif onto a TIFF page.
  ASSERT_TRUE(testing::RenderPage(image, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                                  {"Verifying a backup is just as important", "as making one."}));
  const std::string output = scratch_.Path() + "out/";
  form_.twoLayerBox->setChecked(true);
  form_.ocrLanguageList->setCurrentIndex(2);
  form_.SetImagePicker([&](QWidget*) { return image; });
  AnswerPickers({output});
  form_.singleImageButton->click();

  ASSERT_FALSE(ShownMessages().empty());
  EXPECT_NE(ShownMessages().back().text.find("处理完毕!"), std::string::npos)
      << ShownMessages().back().text;
  // The "-" argument makes pdftotext print the extracted text to standard output.
  const testing::ToolResult text = testing::RunTool({"pdftotext", output + "page.pdf", "-"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("backup"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("important"), std::string::npos) << text.out;
}

// Without the language's model the check fails: the message is shown and
// the run does nothing else; the memos keep the earlier run's lines.
TEST_F(WindowRunTest, TwoLayerRunWhoseOcrCheckFailsLeavesEverythingAsItWas) {
  const std::string image = scratch_.Path() + "in/photo.jpg";
  WriteColourJpeg(image, 320, 240);
  const std::string output = scratch_.Path() + "out/";
  std::filesystem::create_directories(scratch_.Path() + "no-models");
  // TESSDATA_PREFIX points at an empty folder, so no OCR model can be found there.
  const testing::ScopedEnv noModels("TESSDATA_PREFIX", scratch_.Path() + "no-models/");
  // The prefilled memos show whether the failed check touched them.
  form_.qualifiedLog->setPlainText("earlier qualified line");
  form_.unqualifiedLog->setPlainText("earlier unqualified line");
  form_.twoLayerBox->setChecked(true);
  form_.SetImagePicker([&](QWidget*) { return image; });
  AnswerPickers({output});
  form_.singleImageButton->click();

  // Exactly one message is shown: the check's failure, with no run-end message after it.
  ASSERT_EQ(ShownMessages().size(), 1u);
  // The models the run would load, each with the package that brings it.
  EXPECT_EQ(ShownMessages().back().text,
            "OCR环境检查失败!缺少OCR模型:chi_sim(Debian软件包 tesseract-ocr-chi-sim),"
            "chi_sim_vert(Debian软件包 tesseract-ocr-chi-sim-vert),"
            "osd(Debian软件包 tesseract-ocr-osd)");
  EXPECT_EQ(MemoLines(form_.qualifiedLog), std::vector<std::string>{"earlier qualified line"});
  EXPECT_EQ(MemoLines(form_.unqualifiedLog), std::vector<std::string>{"earlier unqualified line"});
  // No output folder was created.
  EXPECT_FALSE(FolderExists(output));
  // The single-image button is enabled again after the failed check.
  EXPECT_TRUE(form_.singleImageButton->isEnabled());
}

}  // namespace
}  // namespace pixdoc
