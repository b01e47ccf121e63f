// The state file: what closing the main window writes, in which order, and
// how the next start reads it back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/executable_path.h"
#include "src/app/window/form_state.h"
#include "src/app/window/main_window.h"
#include "src/app/window/more_settings_dialog.h"
#include "src/app/window/spin_edit.h"
#include "src/util/paths.h"
#include "tests/app/window_test_support.h"

namespace pixdoc {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::SplitLines;
using testing::WriteFile;

// The section of the file, from its header line to the next section.
std::vector<std::string> SectionLines(const std::string& file, const std::string& section) {
  // A line starting with "[" opens a section and is never collected itself; blank lines are
  // dropped. For example, "[A]\nx=1\n\n[B]\ny=2" with "B" gives {"y=2"}. A repeated header for the
  // same section opens it again.
  std::vector<std::string> result;
  bool inside = false;
  for (const std::string& line : SplitLines(ReadFile(file))) {
    if (!line.empty() && line.front() == '[') {
      inside = line == "[" + section + "]";
      continue;
    }
    if (inside && !line.empty()) result.push_back(line);
  }
  return result;
}

TEST(FormStateTest, DefaultsAreWrittenInCreationOrderAfterThePlace) {
  ScratchFolder scratch;
  MainWindow form;
  form.resize(900, 650);
  form.move(12, 34);
  // The place comes first (left, top, width, height), then one key per component in the order the
  // window creates them. The tagged memos are absent from the list.
  SaveFormState(form, form.Components(), scratch.File("state.ini"), kUnsavedTag);

  const std::vector<std::string> expected = {
      "left=12",        "top=34",         "width=900",       "height=650",
      "SpeedButton10=退出", "SpeedButton2=",   "SpeedButton1=",   "SpinEdit1=15",
      "SpinEdit2=3",    "ck_tif=1",       "SpinEdit3=1",     "CheckBox1=0",
      "SpinEdit4=80",   "CheckBox2=1",    "e_ext=*.jpg,*.tif", "CheckBox3=0",
      "CheckBox4=0",    "cb_yy=0",        "cb_turning=0",    "cb_pdfa=0",
      "ck_mrc=0",       "ck_keep_coding=0", "ck_alto=0",    "ck_hocr=0",
      "ck_txt=0",       "ck_deskew=0"};
  EXPECT_EQ(SectionLines(scratch.File("state.ini"), "Form1"), expected);
}

// Byte for byte: no signature, "\n" line ends, no blanks around "=", the
// keys in creation order, the designed defaults as the window shows them.
TEST(FormStateTest, ClosingWindowWritesTheDesignedFileByteForByte) {
  ScratchFolder scratch;
  MainWindow form;
  form.SetStateFile(scratch.File("state.ini"));
  form.resize(900, 650);
  form.move(12, 34);
  // OnClosing writes to the file given by SetStateFile. The expected text starts with the section
  // header and ends with "\n" after the last key.
  form.OnClosing();
  EXPECT_EQ(ReadFile(scratch.File("state.ini")),
            "[Form1]\nleft=12\ntop=34\nwidth=900\nheight=650\nSpeedButton10=退出\n"
            "SpeedButton2=\nSpeedButton1=\nSpinEdit1=15\nSpinEdit2=3\nck_tif=1\nSpinEdit3=1\n"
            "CheckBox1=0\nSpinEdit4=80\nCheckBox2=1\ne_ext=*.jpg,*.tif\nCheckBox3=0\n"
            "CheckBox4=0\ncb_yy=0\ncb_turning=0\ncb_pdfa=0\nck_mrc=0\nck_keep_coding=0\n"
            "ck_alto=0\nck_hocr=0\nck_txt=0\nck_deskew=0\n");
}

TEST(FormStateTest, ChangedSettingsComeBackAtTheNextStart) {
  ScratchFolder scratch;
  const std::string file = scratch.File("state.ini");
  {
    MainWindow form;
    form.colourFactorEdit->SetText("20");
    form.bwToJbig2Box->setChecked(false);
    form.ocrLanguageList->setCurrentIndex(3);
    form.maskListEdit->setText("*.png,*.tif");
    form.twoLayerBox->setChecked(true);
    SaveFormState(form, form.Components(), file, kUnsavedTag);
  }
  MainWindow next;
  LoadFormState(next, next.Components(), file, kUnsavedTag);
  EXPECT_EQ(next.colourFactorEdit->Text(), "20");
  EXPECT_FALSE(next.bwToJbig2Box->isChecked());
  EXPECT_EQ(next.ocrLanguageList->currentIndex(), 3);
  // Index 3 of the language list is "朝鲜文", so the restored index also selects the expected text.
  EXPECT_EQ(next.ocrLanguageList->currentText(), "朝鲜文");
  EXPECT_EQ(next.maskListEdit->text(), "*.png,*.tif");
  EXPECT_TRUE(next.twoLayerBox->isChecked());
  const ConversionSettings settings = next.ReadConversionSettings();
  EXPECT_EQ(settings.ColourFactor, 20);
  EXPECT_FALSE(settings.BwToJbig2);
  EXPECT_EQ(settings.OcrLanguage, 3);
}

// One file content and what the window and the conversion settings must show after loading it.
struct ReadingCase {
  const char* name;
  const char* section;  // lines of [Form1]
  int listIndex;        // cb_yy afterwards
  bool jbig2Checked;    // ck_tif afterwards
  bool bwAsColour;      // CheckBox1 afterwards
  const char* colourText;  // SpinEdit1 afterwards
  int colourFactor;     // as the conversion reads it
};

class FormStateReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(FormStateReadingTest, ValuesAreReadByTheRules) {
  const ReadingCase& c = GetParam();
  ScratchFolder scratch;
  const std::string file = scratch.File("state.ini");
  WriteFile(file, std::string("[Form1]\n") + c.section);
  MainWindow form;
  // A list already moved away from the first item shows that a missing key
  // still selects the first one.
  form.ocrLanguageList->setCurrentIndex(5);
  LoadFormState(form, form.Components(), file, kUnsavedTag);
  EXPECT_EQ(form.ocrLanguageList->currentIndex(), c.listIndex);
  EXPECT_EQ(form.bwToJbig2Box->isChecked(), c.jbig2Checked);
  EXPECT_EQ(form.bwAsColourBox->isChecked(), c.bwAsColour);
  EXPECT_EQ(form.colourFactorEdit->Text().toStdString(), c.colourText);
  const ConversionSettings settings = form.ReadConversionSettings();
  EXPECT_EQ(settings.ColourFactor, c.colourFactor);
  // The conversion reads list indexes 1 to 6 as they are and anything else as 0. For example,
  // "cb_yy=9" leaves no selection (-1), which reads as 0, while "cb_yy=6" reads as 6.
  EXPECT_EQ(settings.OcrLanguage, c.listIndex >= 1 && c.listIndex <= 6 ? c.listIndex : 0);
}

// The cases cover the reading rules: -1, a missing key and a non-number select the first of the 7
// items, and 9 leaves none. "yes" keeps a box's designed state (ck_tif checked, CheckBox1
// unchecked), 0 unchecks, and any other number checks. Spin texts are shown as written, with "abc"
// reading as 0 and 1500 not clamped. Keys match in any letter case. The last argument names each
// instance after its `name`.
INSTANTIATE_TEST_SUITE_P(
    Rules, FormStateReadingTest,
    ::testing::Values(
        ReadingCase{"MinusOneSelectsFirst", "cb_yy=-1\n", 0, true, false, "15", 15},
        ReadingCase{"MissingListSelectsFirst", "SpinEdit1=7\n", 0, true, false, "7", 7},
        ReadingCase{"BeyondListLeavesNoSelection", "cb_yy=9\n", -1, true, false, "15", 15},
        ReadingCase{"TextIndexGivesFirst", "cb_yy=x\n", 0, true, false, "15", 15},
        ReadingCase{"SixthLanguage", "cb_yy=6\n", 6, true, false, "15", 15},
        ReadingCase{"YesKeepsDesignedState", "cb_yy=2\nck_tif=yes\nCheckBox1=yes\n", 2, true,
                    false, "15", 15},
        ReadingCase{"ZeroUnchecks", "ck_tif=0\nCheckBox1=0\n", 0, false, false, "15", 15},
        ReadingCase{"AnyOtherNumberChecks", "ck_tif=-3\nCheckBox1=2\n", 0, true, true, "15", 15},
        ReadingCase{"NonNumberShownAsIs", "SpinEdit1=abc\n", 0, true, false, "abc", 0},
        ReadingCase{"OutOfRangeShownAsIs", "SpinEdit1=1500\n", 0, true, false, "1500", 1500},
        ReadingCase{"KeysIgnoreLetterCase", "SPINEDIT1=30\nCK_TIF=0\n", 0, false, false, "30",
                    30}),
    [](const ::testing::TestParamInfo<ReadingCase>& param) { return param.param.name; });

// The further settings keep their values under keys of their own; a file
// written before they existed loads as it always did and leaves them at
// their defaults.
TEST(FormStateTest, FurtherSettingsComeBackAndOlderFilesLeaveTheirDefaults) {
  ScratchFolder scratch;
  const std::string file = scratch.File("state.ini");
  {
    MainWindow form;
    form.moreSettings->turningList->setCurrentIndex(2);
    form.moreSettings->pdfAList->setCurrentIndex(3);
    form.moreSettings->colourMrcBox->setChecked(true);
    form.moreSettings->keepSourceCodingBox->setChecked(true);
    form.moreSettings->altoBox->setChecked(true);
    form.moreSettings->plainTextBox->setChecked(true);
    form.moreSettings->deskewBox->setChecked(true);
    SaveFormState(form, form.Components(), file, kUnsavedTag);
  }
  const std::vector<std::string> lines = SectionLines(file, "Form1");
  ASSERT_GE(lines.size(), 8u);
  // The further settings are the last eight keys, in this order; ck_hocr is 0 because that box was
  // left alone.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 8, lines.end()),
            (std::vector<std::string>{"cb_turning=2", "cb_pdfa=3", "ck_mrc=1", "ck_keep_coding=1",
                                      "ck_alto=1", "ck_hocr=0", "ck_txt=1", "ck_deskew=1"}));
  {
    MainWindow next;
    LoadFormState(next, next.Components(), file, kUnsavedTag);
    const ConversionSettings settings = next.ReadConversionSettings();
    EXPECT_EQ(settings.Turning, PageTurning::Always);
    EXPECT_EQ(settings.PdfA, PdfAConformance::A1b);
    EXPECT_TRUE(settings.ColourMrc);
    EXPECT_TRUE(settings.KeepSourceCoding);
    // With the ALTO and plain-text boxes checked and hOCR not, the outputs read as 1 | 4, that is
    // 5.
    EXPECT_EQ(settings.TextOutputs, 1 | 4);
    EXPECT_TRUE(settings.Deskew);
  }

  // None of these files has ck_keep_coding. Missing or out-of-range values give TwoLayerOnly, no
  // PDF/A and no MRC, as "cb_turning=7", "cb_pdfa=-5" and "ck_mrc=x" show.
  const struct {
    const char* name;
    const char* section;
    PageTurning turning;
    PdfAConformance pdfA;
    bool mrc;
  } cases[] = {
      {"a file of the earlier window",
       "left=12\ntop=34\nwidth=900\nheight=650\nSpeedButton10=退出\nSpeedButton2=\n"
       "SpeedButton1=\nSpinEdit1=20\nSpinEdit2=3\nck_tif=1\nSpinEdit3=1\nCheckBox1=0\n"
       "SpinEdit4=80\nCheckBox2=1\ne_ext=*.jpg,*.tif\nCheckBox3=1\nCheckBox4=0\ncb_yy=2\n",
       PageTurning::TwoLayerOnly, PdfAConformance::None, false},
      {"never turn, PDF/A-2u", "cb_turning=1\ncb_pdfa=1\nck_mrc=0\n", PageTurning::Never,
       PdfAConformance::A2u, false},
      {"PDF/A-2b", "cb_pdfa=2\n", PageTurning::TwoLayerOnly, PdfAConformance::A2b, false},
      {"indexes beyond the lists", "cb_turning=7\ncb_pdfa=-5\nck_mrc=x\n",
       PageTurning::TwoLayerOnly, PdfAConformance::None, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file, std::string("[Form1]\n") + c.section);
    MainWindow form;
    LoadFormState(form, form.Components(), file, kUnsavedTag);
    const ConversionSettings settings = form.ReadConversionSettings();
    EXPECT_EQ(settings.Turning, c.turning);
    EXPECT_EQ(settings.PdfA, c.pdfA);
    EXPECT_EQ(settings.ColourMrc, c.mrc);
    // Stays at its default because no case writes its key.
    EXPECT_FALSE(settings.KeepSourceCoding);
  }
  // The earlier window's own values load as before.
  WriteFile(file, std::string("[Form1]\n") + cases[0].section);
  MainWindow form;
  LoadFormState(form, form.Components(), file, kUnsavedTag);
  EXPECT_EQ(form.colourFactorEdit->Text(), "20");
  EXPECT_TRUE(form.twoLayerBox->isChecked());
  EXPECT_EQ(form.ocrLanguageList->currentIndex(), 2);
}

TEST(FormStateTest, MissingFileLeavesTheDesignedDefaults) {
  ScratchFolder scratch;
  MainWindow form;
  LoadFormState(form, form.Components(), scratch.File("none.ini"), kUnsavedTag);
  const ConversionSettings settings = form.ReadConversionSettings();
  const ConversionSettings defaults;
  EXPECT_EQ(settings.ColourFactor, defaults.ColourFactor);
  EXPECT_EQ(settings.GrayFactor, defaults.GrayFactor);
  EXPECT_EQ(settings.BwFactor, defaults.BwFactor);
  EXPECT_EQ(settings.JpegQuality, defaults.JpegQuality);
  EXPECT_EQ(settings.BwToJbig2, defaults.BwToJbig2);
  EXPECT_EQ(settings.ColourToJpeg2000, defaults.ColourToJpeg2000);
  // The mask list and language list are not part of ConversionSettings, so they are checked on the
  // controls directly.
  EXPECT_EQ(form.maskListEdit->text(), "*.jpg,*.tif");
  EXPECT_EQ(form.ocrLanguageList->currentIndex(), 0);
}

TEST(FormStateTest, OtherSectionsAndKeysSurviveARewrite) {
  ScratchFolder scratch;
  const std::string file = scratch.File("state.ini");
  // The file holds other sections, a key the window does not know and stale values for two of its
  // own keys.
  WriteFile(file,
            "[Before]\nalpha=1\n\n[Form1]\nuser_key=kept\nSpinEdit1=99\nleft=5\n\n"
            "[After]\nomega=中文\n");
  MainWindow form;
  form.colourFactorEdit->SetText("42");
  SaveFormState(form, form.Components(), file, kUnsavedTag);
  EXPECT_EQ(SectionLines(file, "Before"), std::vector<std::string>{"alpha=1"});
  EXPECT_EQ(SectionLines(file, "After"), std::vector<std::string>{"omega=中文"});
  const std::vector<std::string> form1 = SectionLines(file, "Form1");
  ASSERT_GE(form1.size(), 3u);
  // Existing keys keep their place: user_key stays first, and SpinEdit1 is rewritten in second
  // place with the new value, appearing only once.
  EXPECT_EQ(form1[0], "user_key=kept");
  EXPECT_EQ(form1[1], "SpinEdit1=42");
  EXPECT_EQ(std::count(form1.begin(), form1.end(), std::string("SpinEdit1=42")), 1);
}

TEST(FormStateTest, MemosNeverEnterTheFileAndKeepTheirText) {
  ScratchFolder scratch;
  const std::string file = scratch.File("state.ini");
  MainWindow form;
  form.qualifiedLog->setPlainText("memo-one-text");
  form.unqualifiedLog->setPlainText("memo-two-text");
  SaveFormState(form, form.Components(), file, kUnsavedTag);
  const std::string written = ReadFile(file);
  // The file holds no memo key, no memo text and not even the usage tab's caption.
  EXPECT_EQ(written.find("Memo"), std::string::npos);
  EXPECT_EQ(written.find("memo-one-text"), std::string::npos);
  EXPECT_EQ(written.find("使用说明"), std::string::npos);

  // Memo keys in the file are ignored on loading, so the memos keep their text.
  WriteFile(file, "[Form1]\nMemo1=replaced\nMemo3=replaced\n");
  LoadFormState(form, form.Components(), file, kUnsavedTag);
  EXPECT_EQ(form.qualifiedLog->toPlainText(), "memo-one-text");
  EXPECT_NE(form.usageText->toPlainText(), "replaced");
}

TEST(FormStateTest, StartFillsTheWorkAreaWhateverTheSavedSize) {
  ScratchFolder scratch;
  const std::string file = scratch.File("state.ini");
  MainWindow form;
  form.show();
  form.resize(800, 600);
  const QRect area = form.screen()->availableGeometry();
  // Centred in the work area, so the saved place differs from the work area's geometry.
  form.move(area.center() - QPoint(400, 300));
  SaveFormState(form, form.Components(), file, kUnsavedTag);
  const std::vector<std::string> saved = SectionLines(file, "Form1");
  // Entries 2 and 3 follow left and top.
  EXPECT_EQ(saved[2], "width=800");
  EXPECT_EQ(saved[3], "height=600");

  LoadFormState(form, form.Components(), file, kUnsavedTag);
  // Loading puts the window over the whole work area, whatever size was saved.
  EXPECT_EQ(form.frameGeometry(), area);
  // Loading reads settings only; the place in the file stays as written.
  EXPECT_EQ(SectionLines(file, "Form1")[2], "width=800");
}

TEST(FormStateTest, WindowWithTheSkipTagKeepsItsPlace) {
  ScratchFolder scratch;
  MainWindow form;
  // The skip tag on the window itself leaves its place alone, so the size stays 640x480 even
  // though no file exists.
  SetTag(&form, kUnsavedTag);
  form.resize(640, 480);
  LoadFormState(form, form.Components(), scratch.File("none.ini"), kUnsavedTag);
  EXPECT_EQ(form.size(), QSize(640, 480));
}

// While alive, opens the pipe's ends again and again once the test has
// waited on it for long: a window that waits on the pipe then goes on, and
// the test fails instead of hanging.
class PipeWatchdog {
 public:
  // thread_ is declared last, so the mutex, condition and flags are constructed before Watch runs.
  explicit PipeWatchdog(std::string path)
      : path_(std::move(path)), thread_([this] { Watch(); }) {}
  // done_ is set under the lock before notify, so Watch cannot miss the wake-up; join waits for
  // the thread to end.
  ~PipeWatchdog() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  PipeWatchdog(const PipeWatchdog&) = delete;
  PipeWatchdog& operator=(const PipeWatchdog&) = delete;
  [[nodiscard]] bool Fired() const { return fired_; }

 private:
  void Watch() {
    std::unique_lock<std::mutex> hold(mutex_);
    // Returns at once when the owner is destroyed within 20 seconds; otherwise it records firing
    // and keeps going.
    if (wake_.wait_for(hold, std::chrono::seconds(20), [this] { return done_; })) return;
    fired_ = true;
    while (!wake_.wait_for(hold, std::chrono::milliseconds(50), [this] { return done_; })) {
      // Opening a FIFO blocks until the other end is opened too. Opening both ends in turn,
      // non-blocking, every 50 ms releases a window stuck on either end. A write-only non-blocking
      // open fails while no reader exists, and a failed open is simply skipped.
      for (const int mode : {O_WRONLY, O_RDONLY}) {
        const int fd = ::open(path_.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
    }
  }

  std::string path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  // Atomic because Fired is read from the test's thread without the lock.
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

// A pipe, a link or a folder under the state file's name is neither read
// nor waited on: the window keeps its designed values, and closing it
// leaves the entry alone or replaces it with a file.
TEST(FormStateTest, AStateFileThatIsNoFileIsNotReadNorWaitedOn) {
  struct Entry {
    const char* kind;
    void (*make)(const std::string& path);
  };
  const Entry entries[] = {
      {"pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
      {"link",
       [](const std::string& path) {
         // The link's target holds SpinEdit1=77; the factor staying 15 shows the link is not
         // followed on loading.
         WriteFile(path + "-target", "[Form1]\nSpinEdit1=77\n");
         std::filesystem::create_symlink(path + "-target", path);
       }},
      {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
  };
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.kind);
    ScratchFolder scratch;
    const std::string file = scratch.File("state.ini");
    entry.make(file);
    // Declared before the window, so it outlives the window and covers both loading and saving.
    const PipeWatchdog watchdog(file);
    MainWindow form;
    LoadFormState(form, form.Components(), file, kUnsavedTag);
    EXPECT_EQ(form.colourFactorEdit->Text(), "15");
    form.colourFactorEdit->SetText("42");
    SaveFormState(form, form.Components(), file, kUnsavedTag);
    // Fired stays false only when neither call waited 20 seconds on the entry.
    EXPECT_FALSE(watchdog.Fired()) << "the window waited on the pipe";
  }
}

TEST(FormStateTest, UnwritableFileIsGivenUpSilently) {
  MainWindow form;
  // Saving gives up without throwing when the file cannot be written.
  EXPECT_NO_THROW(
      SaveFormState(form, form.Components(), "/proc/pixdoc-no/state.ini", kUnsavedTag));
}

TEST(FormStateTest, DefaultFileIsTheProgramNameBesideTheProgram) {
  const std::string exe = os::ExecutablePath();
  // The state file is the program's own name with ".ini" in StateFolder; for this executable that
  // is app_window_test.ini.
  EXPECT_EQ(DefaultStateFile(), StateFolder() + FileNameOf(exe, false) + ".ini");
  EXPECT_EQ(FileNameOf(DefaultStateFile(), true), "app_window_test.ini");
}

}  // namespace
}  // namespace pixdoc
