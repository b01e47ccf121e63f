// The main window as designed: places, captions, tabs and texts, the start-up
// steps, and how the controls read as conversion settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <string>
#include <vector>

#include "src/app/window/main_window.h"
#include "src/app/window/more_settings_dialog.h"
#include "src/app/window/spin_edit.h"
#include "src/app/window/window_texts.h"
#include "tests/app/window_test_support.h"

namespace pixdoc {
namespace {

using testing::ScratchFolder;

// Searches the whole tree under the window by object name. A miss records a failure naming the
// control and returns null, so the caller can assert.
QWidget* Control(MainWindow& form, const char* name) {
  QWidget* widget = form.findChild<QWidget*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// Only labels, check boxes and tool buttons have a caption here; any other widget gives empty
// text, which matches the "" entries in the table.
QString CaptionOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* box = qobject_cast<QCheckBox*>(widget)) return box->text();
  if (auto* button = qobject_cast<QToolButton*>(widget)) return button->text();
  return {};
}

// One control's expected place, size and caption; a width or height of 0 is not checked.
struct Placed {
  const char* name;
  int x;
  int y;
  int width;   // 0: sized by its text
  int height;  // 0: sized by its text
  const char* caption;
};

TEST(MainWindowLayoutTest, SettingsPanelControlsSitWhereDesigned) {
  MainWindow form;
  const Placed controls[] = {
      {"Label2", 27, 15, 0, 0, "彩色图像压缩因子"},
      {"SpinEdit1", 133, 10, 56, 22, ""},
      {"Label3", 27, 44, 0, 0, "灰度图像压缩因子"},
      {"SpinEdit2", 133, 39, 56, 22, ""},
      {"Label1", 27, 73, 0, 0, "黑白图像压缩因子"},
      {"SpinEdit3", 133, 68, 56, 22, ""},
      {"Label6", 51, 103, 0, 0, "jpeg压缩因子"},
      {"SpinEdit4", 133, 98, 56, 22, ""},
      {"CheckBox2", 254, 13, 0, 0, "彩色图像存储为jpeg2000格式pdf"},
      {"ck_tif", 254, 42, 0, 0, "黑白图像压缩为jbig2格式pdf"},
      {"CheckBox1", 254, 71, 0, 0, "黑白图像按彩色图像处理"},
      {"Label5", 196, 103, 0, 0, "批量图像类型"},
      {"e_ext", 277, 99, 444, 21, ""},
      {"CheckBox3", 520, 13, 0, 0, "双层pdf"},
      {"CheckBox4", 520, 42, 0, 0, "文字红色"},
      {"Label7", 520, 73, 0, 0, "ocr语言"},
      {"cb_yy", 572, 69, 149, 0, ""},
      {"SpeedButton2", 774, 20, 130, 37, "单个图像"},
      {"SpeedButton1", 774, 76, 130, 37, "批量转换"},
      {"SpeedButton10", 951, 37, 130, 59, "退出"},
      {"Image1", 1125, 1, 160, 128, ""},
  };
  for (const Placed& c : controls) {
    QWidget* widget = Control(form, c.name);
    ASSERT_NE(widget, nullptr);
    // Each control must sit directly on the settings panel, since its position is compared in the
    // panel's coordinates.
    EXPECT_EQ(widget->parentWidget(), form.settingsPanel) << c.name;
    EXPECT_EQ(widget->pos(), QPoint(c.x, c.y)) << c.name;
    if (c.width != 0) {
      EXPECT_EQ(widget->width(), c.width) << c.name;
    }
    if (c.height != 0) {
      EXPECT_EQ(widget->height(), c.height) << c.name;
    }
    EXPECT_EQ(CaptionOf(widget), QString::fromUtf8(c.caption)) << c.name;
  }
  EXPECT_EQ(form.exitButton->toolTip(), "退出");
  // The logo picture must actually have loaded an image.
  EXPECT_FALSE(form.logoPicture->pixmap().isNull());
}

// The further settings: one button in the panel's free space, under the
// exit button and clear of every other control, opening the dialog whose
// controls are the three settings.
TEST(MainWindowLayoutTest, FurtherSettingsButtonOpensTheirDialog) {
  MainWindow form;
  QWidget* button = form.moreSettingsButton;
  EXPECT_EQ(button->parentWidget(), form.settingsPanel);
  EXPECT_EQ(form.moreSettingsButton->text(), QString::fromUtf8("更多设置…"));
  const QRect place = button->geometry();
  // QRect::bottom is top + height - 1, so the button fits inside a panel of height h when its
  // bottom is at most h - 1.
  EXPECT_LE(place.bottom(), form.settingsPanel->height() - 1);
  // Checked against every widget on the panel, including ones missing from the table above.
  for (QObject* child : form.settingsPanel->children()) {
    auto* other = qobject_cast<QWidget*>(child);
    if (other == nullptr || other == button) continue;
    EXPECT_FALSE(other->geometry().intersects(place)) << other->objectName().toStdString();
  }
  EXPECT_FALSE(form.moreSettings->isVisible());
  // The dialog is visible right after the click, so it is shown without a blocking loop of its
  // own.
  form.moreSettingsButton->click();
  EXPECT_TRUE(form.moreSettings->isVisible());
  EXPECT_TRUE(form.moreSettings->isModal());
  const ConversionSettings defaults;
  const ConversionSettings before = form.ReadSettings();
  EXPECT_EQ(before.Turning, defaults.Turning);
  EXPECT_EQ(before.PdfA, defaults.PdfA);
  EXPECT_EQ(before.ColourMrc, defaults.ColourMrc);
  QStringList turning, pdfA;
  for (int i = 0; i < form.moreSettings->turningList->count(); ++i) {
    turning << form.moreSettings->turningList->itemText(i);
  }
  for (int i = 0; i < form.moreSettings->pdfAList->count(); ++i) {
    pdfA << form.moreSettings->pdfAList->itemText(i);
  }
  EXPECT_EQ(turning.size(), 3);
  EXPECT_EQ(pdfA, (QStringList{"无", "PDF/A-2u", "PDF/A-2b", "PDF/A-1b"}));
  EXPECT_EQ(form.moreSettings->colourMrcBox->text(), QString::fromUtf8("彩色与灰度文档页分层压缩"));
  form.moreSettings->turningList->setCurrentIndex(1);
  form.moreSettings->pdfAList->setCurrentIndex(2);
  form.moreSettings->colourMrcBox->setChecked(true);
  form.moreSettings->closeButton->click();
  EXPECT_FALSE(form.moreSettings->isVisible());
  const ConversionSettings after = form.ReadSettings();
  // Turning index 1 reads as Never, and PDF/A index 2 reads as A2b, the third entry in the list.
  EXPECT_EQ(after.Turning, PageTurning::Never);
  EXPECT_EQ(after.PdfA, PdfAConformance::A2b);
  EXPECT_TRUE(after.ColourMrc);
}

// One PDF per folder is chosen in the dialog for the window's runs, and is
// not one of the controls whose state the window keeps.
TEST(MainWindowLayoutTest, FurtherSettingsDialogChoosesOnePdfPerFolder) {
  MainWindow form;
  QCheckBox* box = form.moreSettings->pdfPerFolderBox;
  EXPECT_EQ(box->text(), QString::fromUtf8("每个文件夹合成一个PDF"));
  EXPECT_FALSE(form.ReadSettings().PdfPerFolder);
  box->setChecked(true);
  EXPECT_TRUE(form.ReadSettings().PdfPerFolder);
  // The box is not a saved component, so its state never enters the state file.
  for (QObject* component : form.Components()) EXPECT_NE(component, box);
}

TEST(MainWindowLayoutTest, PanelsBarAndTabsFillTheWindowFromTopToBottom) {
  MainWindow form;
  form.show();
  const int height = form.height();
  EXPECT_EQ(form.size(), QSize(MainWindow::kDesignedWidth, MainWindow::kDesignedHeight));
  // Stacked from top to bottom: the panel takes 132 pixels and the tabs take what is left. For
  // height H, the tabs are H - 191 pixels tall, the progress bar starts at H - 59 and is 26 tall,
  // and the status panel takes the last 33.
  EXPECT_EQ(form.settingsPanel->geometry(), QRect(0, 0, form.width(), 132));
  EXPECT_EQ(form.statusPanel->geometry(), QRect(0, height - 33, form.width(), 33));
  EXPECT_EQ(form.runProgress->geometry(), QRect(0, height - 33 - 26, form.width(), 26));
  EXPECT_EQ(form.tabs->geometry(),
            QRect(0, 132, form.width(), height - 132 - 26 - 33));
}

TEST(MainWindowLayoutTest, TabsHoldTheirMemosInIndexOrder) {
  MainWindow form;
  const struct {
    const char* caption;
    QPlainTextEdit* memo;
    bool readOnly;
  } tabs[] = {{"使用说明", form.usageText, true},
              {"合格日志", form.qualifiedLog, false},
              {"不合格日志", form.unqualifiedLog, false},
              {"更新日志", form.versionHistory, true}};
  ASSERT_EQ(form.tabs->count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(form.tabs->tabText(i), QString::fromUtf8(tabs[i].caption));
    EXPECT_TRUE(form.tabs->widget(i)->isAncestorOf(tabs[i].memo)) << i;
    // The usage and version texts are read-only, while both logs can be edited.
    EXPECT_EQ(tabs[i].memo->isReadOnly(), tabs[i].readOnly) << i;
    EXPECT_EQ(tabs[i].memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(tabs[i].memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Every memo carries the skip tag, which keeps it out of the state file.
    EXPECT_EQ(tabs[i].memo->property("tag").toInt(), kUnsavedTag);
  }
}

TEST(MainWindowLayoutTest, UsageAndVersionTextsAreLineByLine) {
  MainWindow form;
  const QStringList usage = form.usageText->toPlainText().split(u'\n');
  // 13 numbered items, then two empty lines and one line of 165 blanks.
  ASSERT_EQ(usage.size(), 16);
  EXPECT_EQ(usage[0], "1.压缩因子范围0-1000,值越大，生成的文件就越大，质量就越好");
  EXPECT_EQ(usage[1],
            "2.默认黑白图像压缩为jbig2格式pdf(否则生成G4FAX TIFF格式pdf),"
            "灰度图像彩色图像压缩为jpeg2000格式pdff(否则生成jpeg格式pdf)");
  EXPECT_EQ(usage[2],
            "3.支持图像类型:*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.dcm;*.wmf;*.emf;"
            "*.tga;*.pxm;*.wbmp;*.jp2;*.j2k;*.dcx;*.crw;*.psd;*.iev;*.lyr;*.all;*.wdp;*.avi;"
            "*.mpg;*.wmv");
  EXPECT_EQ(usage[3], "4.支持批量转换");
  EXPECT_EQ(usage[4], "5.生成pdf大小小于或等于原图像大小，判为合格；否则判为不合格");
  EXPECT_TRUE(usage[5].startsWith("6."));
  EXPECT_TRUE(usage[6].startsWith("7.") && usage[6].contains("Office 2003"));
  EXPECT_EQ(usage[7],
            "8.文字红色复选框选中,可以把ocr识别的文字在pdf中显示出来，可以看ocr识别效果");
  EXPECT_EQ(usage[8],
            "9.无须管理员权限运行，无须其他dll/activex支持，无须安装无须安装Adobe pdf Reader");
  // The settings added later, each in one line, each naming its option.
  const char* const later[][2] = {{"10.纠偏", "--deskew"},
                                  {"11.分卷", "--pdf-per-folder"},
                                  {"12.文字输出", "--text-outputs alto,hocr,txt"},
                                  {"13.保留原编码", "--keep-source-coding"}};
  // Items 10 to 13 each start with their number and name and mention the matching option.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(usage[9 + i].startsWith(QString::fromUtf8(later[i][0]))) << i;
    EXPECT_TRUE(usage[9 + i].contains(QString::fromUtf8(later[i][1]))) << i;
  }
  EXPECT_EQ(usage[13], "");
  EXPECT_EQ(usage[14], "");
  EXPECT_EQ(usage[15], QString(165, u' '));

  const QStringList versions = form.versionHistory->toPlainText().split(u'\n');
  const QStringList expected = {"2019-03-04发布2.01版，实现双层pdf的生成",
                                "2019-02-27发布2.0版，支持生成jpeg2000/jbig2格式pdf",
                                "2011-10-27发布1.0版，实现了bmp/jpg/tiff等图片到pdf的转换"};
  EXPECT_EQ(versions, expected);
}

TEST(MainWindowLayoutTest, DefaultsLimitsAndLanguages) {
  MainWindow form;
  EXPECT_EQ(form.colourFactorEdit->Text(), "15");
  EXPECT_EQ(form.grayFactorEdit->Text(), "3");
  EXPECT_EQ(form.bwFactorEdit->Text(), "1");
  EXPECT_EQ(form.jpegQualityEdit->Text(), "80");
  for (SpinEdit* spin :
       {form.colourFactorEdit, form.grayFactorEdit, form.bwFactorEdit, form.jpegQualityEdit}) {
    EXPECT_EQ(spin->Range().minimum, 0);
    // A length of 4 digits fits the factor maximum of 1000, and 3 digits fit the quality maximum
    // of 100.
    EXPECT_EQ(spin->MaxLength(), spin == form.jpegQualityEdit ? 3 : 4);
  }
  EXPECT_TRUE(form.bwToJbig2Box->isChecked());
  EXPECT_TRUE(form.colourToJpeg2000Box->isChecked());
  EXPECT_FALSE(form.bwAsColourBox->isChecked());
  EXPECT_FALSE(form.twoLayerBox->isChecked());
  EXPECT_FALSE(form.textRedBox->isChecked());
  EXPECT_EQ(form.maskListEdit->text(), "*.jpg,*.tif");
  const QStringList languages = {"简体中文", "繁体中文", "英文", "朝鲜文", "日文", "俄文", "法文"};
  ASSERT_EQ(form.ocrLanguageList->count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(form.ocrLanguageList->itemText(i), languages[i]);
  EXPECT_FALSE(form.ocrLanguageList->isEditable());
  EXPECT_EQ(form.ocrLanguageList->currentIndex(), 0);
}

TEST(MainWindowLayoutTest, WindowAndControlsUseTheSongStyleFont) {
  MainWindow form;
  EXPECT_EQ(form.font().pixelSize(), 13);
  EXPECT_TRUE(form.font().families().contains("AR PL UMing CN"));
  const QString resolved = QFontInfo(form.colourFactorEdit->font()).family();
  // The family must be requested even where it is missing; the rendered size is only checked when
  // the font resolves to it.
  if (!resolved.startsWith("AR PL UMing")) {
    GTEST_SKIP() << "AR PL UMing is not installed (resolved to " << resolved.toStdString() << ")";
  }
  EXPECT_EQ(QFontInfo(form.bwToJbig2Box->font()).pixelSize(), 13);
}

TEST(MainWindowLayoutTest, SpinEditsTakeDigitsUpToTheirLengthAndClampOnLeaving) {
  MainWindow form;
  form.SetStartupDeploy({});
  form.show();
  // Focus moves only inside the active window.
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.colourFactorEdit->setFocus();
  form.colourFactorEdit->selectAll();
  // With all text selected, "15007" replaces it, and the length limit of 4 drops the 7; "x-" is
  // rejected as non-digits.
  QTest::keyClicks(form.colourFactorEdit, "15007");
  EXPECT_EQ(form.colourFactorEdit->Text(), "1500");
  QTest::keyClicks(form.colourFactorEdit, "x-");
  EXPECT_EQ(form.colourFactorEdit->Text(), "1500");
  // Typed and not yet left: read as typed.
  EXPECT_EQ(form.ReadConversionSettings().ColourFactor, 1500);
  form.grayFactorEdit->setFocus();
  QApplication::processEvents();
  // Leaving the field clamps 1500 to the range's end of 1000.
  EXPECT_EQ(form.colourFactorEdit->Text(), "1000");

  form.jpegQualityEdit->setFocus();
  form.jpegQualityEdit->selectAll();
  QTest::keyClicks(form.jpegQualityEdit, "1234");
  // The length limit of 3 keeps "123", and leaving clamps it to 100.
  EXPECT_EQ(form.jpegQualityEdit->Text(), "123");
  form.bwFactorEdit->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(form.jpegQualityEdit->Text(), "100");

  // A text that is no number stays when the field is left, and reads as 0.
  form.grayFactorEdit->SetText("abc");
  // Moving focus in and out again makes the field lose focus once while it holds "abc".
  form.bwFactorEdit->setFocus();
  form.grayFactorEdit->setFocus();
  form.bwFactorEdit->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(form.grayFactorEdit->Text(), "abc");
  EXPECT_EQ(form.ReadConversionSettings().GrayFactor, 0);

  form.bwFactorEdit->SetText("999");
  form.bwFactorEdit->stepBy(5);
  // 999 + 5 stops at the maximum of 1000.
  EXPECT_EQ(form.bwFactorEdit->Text(), "1000");
  // A restored value beyond the range steps from the end of the range.
  form.bwFactorEdit->SetText("1500");
  form.bwFactorEdit->stepBy(-1);
  EXPECT_EQ(form.bwFactorEdit->Text(), "999");
  // The largest int stepped up stays at 1000 without overflow.
  form.bwFactorEdit->SetText("2147483647");
  form.bwFactorEdit->stepBy(1);
  EXPECT_EQ(form.bwFactorEdit->Text(), "1000");
}

TEST(MainWindowLayoutTest, ControlsReadAsConversionSettings) {
  MainWindow form;
  form.colourFactorEdit->SetText("31");
  form.grayFactorEdit->SetText("4");
  form.bwFactorEdit->SetText("250");
  form.jpegQualityEdit->SetText("65");
  form.bwToJbig2Box->setChecked(false);
  form.bwAsColourBox->setChecked(true);
  form.colourToJpeg2000Box->setChecked(false);
  form.twoLayerBox->setChecked(true);
  form.textRedBox->setChecked(true);
  form.ocrLanguageList->setCurrentIndex(6);
  const ConversionSettings s = form.ReadSettings();
  EXPECT_EQ(s.ColourFactor, 31);
  EXPECT_EQ(s.GrayFactor, 4);
  EXPECT_EQ(s.BwFactor, 250);
  EXPECT_EQ(s.JpegQuality, 65);
  EXPECT_FALSE(s.BwToJbig2);
  EXPECT_TRUE(s.BwAsColour);
  EXPECT_FALSE(s.ColourToJpeg2000);
  EXPECT_TRUE(s.TwoLayer);
  EXPECT_TRUE(s.TextRed);
  EXPECT_EQ(s.OcrLanguage, 6);
  // No selection reads as language 0.
  form.ocrLanguageList->setCurrentIndex(-1);
  EXPECT_EQ(form.ReadSettings().OcrLanguage, 0);
  form.maskListEdit->setText(" *.png ");
  // The mask text is returned as typed, including its blanks.
  EXPECT_EQ(form.MaskListText(), " *.png ");
}

TEST(MainWindowLayoutTest, ShowingRunsTheStartUpStepsInOrder) {
  ScratchFolder scratch;
  testing::WriteFile(scratch.File("state.ini"), "[Form1]\nSpinEdit1=77\n");
  MainWindow form;
  form.SetStateFile(scratch.File("state.ini"));
  std::vector<std::string> steps;
  QObject::connect(&form, &MainWindow::StartupRestored, [&] {
    // The colour text is recorded at the moment of the signal, to show the file was already
    // applied.
    steps.push_back("restored:" + form.colourFactorEdit->Text().toStdString());
  });
  form.SetStartupDeploy([&] { steps.push_back("deploy"); });
  // Set away from the first tab; showing selects tab 0 again.
  form.tabs->setCurrentIndex(2);
  form.show();

  EXPECT_EQ(form.tabs->currentIndex(), 0);
  EXPECT_EQ(form.windowTitle(), "青禾pixdoc转换器 ver:2.01");
  EXPECT_EQ(QCoreApplication::applicationName(), "青禾pixdoc转换器");
  EXPECT_FALSE(form.statusPanel->text().isEmpty());
  EXPECT_EQ(form.statusPanel->toolTip(), form.statusPanel->text());
  EXPECT_EQ(form.IdleStatusText(), form.statusPanel->text().toStdString());
  // Both logs start out holding the usage text.
  EXPECT_EQ(form.qualifiedLog->toPlainText(), form.usageText->toPlainText());
  EXPECT_EQ(form.unqualifiedLog->toPlainText(), form.usageText->toPlainText());
  EXPECT_FALSE(form.styleSheet().isEmpty());
  // The settings come back only on the timer's tick, after the window shows.
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(form.colourFactorEdit->Text(), "15");
  EXPECT_TRUE(form.startupTimer->isActive());
  EXPECT_EQ(form.startupTimer->interval(), 1);

  // QTRY_COMPARE runs the event loop until the 1 ms timer has fired: the restore comes first, then
  // the deploy step, and the timer stops afterwards.
  QTRY_COMPARE(steps.size(), size_t{2});
  EXPECT_EQ(steps[0], "restored:77");
  EXPECT_EQ(steps[1], "deploy");
  EXPECT_FALSE(form.startupTimer->isActive());
  // After the start-up steps, the window covers the screen's work area.
  EXPECT_EQ(form.frameGeometry(), form.screen()->availableGeometry());
}

TEST(MainWindowLayoutTest, FailedDeploymentIsReportedAndTheWindowStays) {
  ScratchFolder scratch;
  MainWindow form;
  form.SetStateFile(scratch.File("state.ini"));
  form.SetStartupDeploy([] { throw std::runtime_error("jbig2-deploy-failed"); });
  // Cleared so the count reflects only this window's start.
  testing::ShownMessages().clear();
  form.show();
  // The exception's text is shown as one message, and the window stays open.
  QTRY_COMPARE(testing::ShownMessages().size(), size_t{1});
  EXPECT_EQ(testing::ShownMessages()[0].text, "jbig2-deploy-failed");
  EXPECT_TRUE(form.isVisible());
}

TEST(MainWindowLayoutTest, SelectedTabCaptionIsBlue) {
  MainWindow form;
  form.show();
  form.tabs->setCurrentIndex(1);
  QApplication::processEvents();
  QTabBar* bar = form.tabs->tabBar();
  auto bluePixels = [&](int index) {
    const QImage image = bar->grab(bar->tabRect(index)).toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Counts strongly blue pixels only; more than 10 in the selected tab and none in the
        // others.
        if (c.blue() > 180 && c.red() < 90 && c.green() < 90) ++count;
      }
    }
    return count;
  };
  EXPECT_GT(bluePixels(1), 10);
  EXPECT_EQ(bluePixels(0), 0);
  EXPECT_EQ(bluePixels(2), 0);
}

TEST(MainWindowLayoutTest, ExitButtonClosesAndSavesTheState) {
  ScratchFolder scratch;
  auto* form = new MainWindow;
  // Closing deletes the window, and the QPointer becomes null once that happens.
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->SetStateFile(scratch.File("state.ini"));
  form->SetStartupDeploy({});
  form->show();
  form->jpegQualityEdit->SetText("55");
  QPointer<MainWindow> alive(form);
  form->exitButton->click();
  // Waits for the deletion; by then closing has written the edited quality as SpinEdit4=55.
  QTRY_VERIFY(alive.isNull());
  EXPECT_NE(testing::ReadFile(scratch.File("state.ini")).find("SpinEdit4=55"), std::string::npos);
}

}  // namespace
}  // namespace pixdoc
