// The folder picker in both styles and the image-open dialog's filter list,
// answered from inside the dialogs' own event loops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "src/app/window/folder_picker.h"
#include "src/app/window/image_open_dialog.h"
#include "src/app/window/window_services.h"
#include "src/util/message_box.h"
#include "tests/app/window_test_support.h"

namespace pixdoc {
namespace {

using testing::ScratchFolder;

// Runs `answer` on the dialog as soon as it is up.
void WhenDialogIsUp(std::function<void(QFileDialog*)> answer) {
  // The answer has to be scheduled before the blocking call that opens the dialog, because the
  // dialog runs its own modal loop. The timer has no parent and deletes itself only once it finds
  // the dialog. If no dialog ever shows, the timer keeps polling every 10 ms.
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // A modal widget that is not yet shown is skipped, so `answer` always sees a visible
    // QFileDialog.
    if (dialog == nullptr || !dialog->isVisible()) return;
    // Stopped before `answer` runs, so each timer answers exactly one dialog, even when the answer
    // closes it and a later dialog comes up.
    poll->stop();
    poll->deleteLater();
    answer(dialog);
  });
  poll->start();
}

// Null when the dialog has no child named "newFolderButton"; the callers read that as unable to
// make folders.
QToolButton* NewFolderButton(QFileDialog* dialog) {
  return dialog->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
}

// Surrounding blanks are trimmed and exactly one trailing slash is kept or added, so "
// /data/scans/ " gives "/data/scans/". The root stays "/", a leading "//" is preserved, and empty
// or blank-only text gives "".
TEST(FolderPickerTest, ChoiceTextEndsWithOneSlash) {
  EXPECT_EQ(FolderChoiceText("/"), "/");
  EXPECT_EQ(FolderChoiceText("/data/scans"), "/data/scans/");
  EXPECT_EQ(FolderChoiceText("  /data/scans/ "), "/data/scans/");
  EXPECT_EQ(FolderChoiceText("//server/share"), "//server/share/");
  EXPECT_EQ(FolderChoiceText(""), "");
  EXPECT_EQ(FolderChoiceText("   "), "");
}

TEST(FolderPickerTest, CancelGivesEmptyTextInBothStyles) {
  for (bool newStyle : {false, true}) {
    // Each round schedules its own answer, because PickFolder blocks until the dialog is rejected.
    WhenDialogIsUp([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(PickFolder("请选择图像路径", {}, nullptr, newStyle), "") << newStyle;
  }
}

TEST(FolderPickerTest, ClassicOpensOnTheInitialFolderAndCannotMakeFolders) {
  ScratchFolder scratch;
  const std::string initial = scratch.Path() + "扫描 2019";
  std::filesystem::create_directories(initial);
  QString title;
  bool canMakeFolders = true;
  WhenDialogIsUp([&](QFileDialog* dialog) {
    title = dialog->windowTitle();
    QToolButton* button = NewFolderButton(dialog);
    canMakeFolders = button != nullptr && button->isVisible() && button->isEnabled();
    QMetaObject::invokeMethod(dialog, "accept");
  });
  // Accepting without choosing returns the folder the dialog opened on, with one slash appended.
  EXPECT_EQ(PickFolder("请选择图像路径", initial, nullptr, false), initial + "/");
  EXPECT_EQ(title, "请选择图像路径");
  EXPECT_FALSE(canMakeFolders);
}

// The entries shown as selected are captured before rejecting; none may name the missing folder,
// so a nonexistent initial folder is not preselected.
TEST(FolderPickerTest, ClassicDropsAMissingInitialFolder) {
  ScratchFolder scratch;
  const std::string missing = scratch.Path() + "missing";
  QStringList selected;
  WhenDialogIsUp([&](QFileDialog* dialog) {
    selected = dialog->selectedFiles();
    dialog->reject();
  });
  EXPECT_EQ(PickFolder("t", missing, nullptr, false), "");
  for (const QString& entry : selected) EXPECT_FALSE(entry.contains("missing"));
}

TEST(FolderPickerTest, NewStyleOffersANewFolder) {
  ScratchFolder scratch;
  bool canMakeFolders = false;
  WhenDialogIsUp([&](QFileDialog* dialog) {
    QToolButton* button = NewFolderButton(dialog);
    canMakeFolders = button != nullptr && button->isVisible() && button->isEnabled();
    // Typed into the name field, as a user may do.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(scratch.Path() + "输出"));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  // Created after the answer is scheduled but before PickFolder opens, so the typed folder exists
  // when it is accepted. The result is the typed folder plus a slash, not the initial folder that
  // was passed.
  std::filesystem::create_directories(scratch.Path() + "输出");
  const std::string chosen = PickFolder("请选择pdf保存路径", "/ignored", nullptr, true);
  EXPECT_TRUE(canMakeFolders);
  EXPECT_EQ(chosen, scratch.Path() + "输出/");
}

TEST(ImageOpenDialogTest, FilterNamesShowAsWrittenAndMatchTheirPatterns) {
  const auto& filters = ImageOpenFilters();
  // 28 filters: the combined image filter first (26 patterns from "*.tif" to "*.wmv"), then all
  // files, then one per type, ending with Windows Media Video at index 27.
  ASSERT_EQ(filters.size(), 28u);
  EXPECT_EQ(filters[0].patterns.size(), 26);
  EXPECT_EQ(filters[0].patterns.front(), "*.tif");
  EXPECT_EQ(filters[0].patterns.back(), "*.wmv");
  EXPECT_EQ(filters[1].displayName, "所有文件 (*.*)");
  EXPECT_EQ(filters[1].patterns, QStringList{"*.*"});
  EXPECT_EQ(filters[19].displayName,
            "Camera RAW (*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;"
            "*.dcr;*.sr2)");
  EXPECT_EQ(filters[19].patterns.size(), 13);
  EXPECT_EQ(filters[27].displayName, "Windows Media Video (*.wmv)");

  ScratchFolder scratch;
  // Files of three types are written so that selecting photo.jpg must leave exactly that one path
  // selected.
  for (const char* name : {"page.tif", "photo.jpg", "notes.txt"}) {
    testing::WriteFile(scratch.File(name), "x");
  }
  QStringList shown;
  QStringList visibleFiles;
  bool hasPreview = false;
  WhenDialogIsUp([&](QFileDialog* dialog) {
    hasPreview = dialog->findChild<QLabel*>(QStringLiteral("imagePreview")) != nullptr;
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    // A missing combo leaves `shown` empty, so the size assertion fails instead of dereferencing
    // null.
    if (types != nullptr) {
      for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
    }
    dialog->setDirectory(QString::fromStdString(scratch.Path()));
    dialog->selectFile(QString::fromStdString(scratch.File("photo.jpg")));
    visibleFiles = dialog->selectedFiles();
    QMetaObject::invokeMethod(dialog, "accept");
  });
  EXPECT_EQ(OpenImageFile(nullptr), scratch.File("photo.jpg"));
  EXPECT_TRUE(hasPreview);
  ASSERT_EQ(shown.size(), 28);
  // The combo shows each display name exactly as written in the table, in table order.
  for (int i = 0; i < 28; ++i) EXPECT_EQ(shown[i], filters[i].displayName) << i;
  EXPECT_EQ(visibleFiles, QStringList{QString::fromStdString(scratch.File("photo.jpg"))});
}

// What the system dialogs say themselves, from Qt's own translation: the
// labels and buttons of both folder pickers and of the image-open dialog
// read Chinese (the window's own titles and filter names stay as written).
// With PIXDOC_SCREENSHOTS naming a folder, each dialog is also saved there
// as a picture.
TEST(SystemDialogsTest, PickersSpeakChinese) {
  // Labels and buttons are compared joined with "|" in the order findChildren returns them. Only
  // visible widgets count, labels must be non-empty, and "&" mnemonics are removed, so a button
  // text "选择(&C)" reads as "选择(C)".
  const QString folderLabels = QString::fromUtf8("查找范围：|目录：|文件类型：");
  struct Picker {
    const char* name;
    std::function<void()> open;
    const char* buttons;
    QString labels;
  };
  const Picker pickers[] = {
      {"folder-picker-classic", [] { (void)PickFolder("请选择图像路径", {}, nullptr, false); },
       "选择(C)|取消", folderLabels},
      {"folder-picker-new", [] { (void)PickFolder("请选择pdf保存路径", {}, nullptr, true); },
       "选择(C)|取消", folderLabels},
      // "预览" is the dialog's own preview, not Qt's.
      {"image-open-dialog", [] { (void)OpenImageFile(nullptr); }, "打开(O)|取消",
       QString::fromUtf8("查找范围：|文件名称(N)：|文件类型：|预览")},
  };
  // Empty when the variable is unset, which skips saving pictures.
  const QString screenshots = qEnvironmentVariable("PIXDOC_SCREENSHOTS");
  for (const Picker& picker : pickers) {
    SCOPED_TRACE(picker.name);
    QStringList buttons, labels;
    WhenDialogIsUp([&](QFileDialog* dialog) {
      for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->isVisible()) buttons << button->text().remove(u'&');
      }
      for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) labels << label->text().remove(u'&');
      }
      if (!screenshots.isEmpty()) {
        // Saved as <folder>/<picker name>.png, for example folder-picker-new.png.
        dialog->grab().save(screenshots + u'/' + QString::fromLatin1(picker.name) + ".png");
      }
      dialog->reject();
    });
    // Blocks until the scheduled answer rejects the dialog; the collected lists are compared only
    // afterwards.
    picker.open();
    EXPECT_EQ(buttons.join(u'|').toStdString(), picker.buttons);
    EXPECT_EQ(labels.join(u'|').toStdString(), picker.labels.toStdString());
  }
}

TEST(MessageBoxTest, UserMessagesAreModalOnTopWithTheCaption) {
  InstallWindowServices();  // the window's own sink instead of the recorder
  QString caption;
  QString text;
  bool onTop = false;
  auto* poll = new QTimer;
  poll->setInterval(10);
  // Capturing locals by reference holds because ShowMessageBox does not return until this lambda
  // has clicked Ok.
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    poll->stop();
    poll->deleteLater();
    caption = box->windowTitle();
    text = box->text();
    onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    box->button(QMessageBox::Ok)->click();
  });
  poll->start();
  const int pressed = ShowMessageBox("处理完毕!其中有1个错误");
  // Restored right after the box returns and before any expectation, so the later tests find the
  // recorder installed.
  testing::RecordMessages();
  // Clicking Ok makes ShowMessageBox return 1.
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(caption, "提示");
  EXPECT_EQ(text, "处理完毕!其中有1个错误");
  EXPECT_TRUE(onTop);
}

}  // namespace
}  // namespace pixdoc
