/*
 * Builds the main window: a fixed-layout settings panel, four tabs of text, a progress bar and a
 * status line. Each component passed through Own is recorded in components_, and that order is the
 * key order of the state file. LoadFormState restores the values from a 1 ms timer started once
 * the window is shown, and SaveFormState writes them back on close. The run buttons get paths
 * through replaceable picker members and then call Run. Run keeps a second run from starting and
 * carries out a close that was asked for during the run.
 */
#include "src/app/window/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "src/app/window/folder_picker.h"
#include "src/app/window/form_state.h"
#include "src/app/window/image_open_dialog.h"
#include "src/app/window/logo_picture.h"
#include "src/app/window/more_settings_dialog.h"
#include "src/app/window/spin_edit.h"
#include "src/app/window/window_font.h"
#include "src/app/window/window_texts.h"
#include "src/run/watch/folder_watch.h"
#include "src/store/deploy.h"
#include "src/util/message_box.h"

namespace pixdoc {
namespace {

// These heights are fixed, and the tab widget takes all the remaining height, since it alone is
// added with a stretch factor.
constexpr int kSettingsPanelHeight = 132;
constexpr int kProgressBarHeight = 26;
constexpr int kStatusPanelHeight = 33;
constexpr QSize kSettingEditSize{56, 22};
// The logo is painted at exactly this size. Panel controls are placed by absolute geometry with no
// layout, so they keep their positions whatever the window's width.
constexpr QRect kLogoGeometry{1125, 1, 160, 128};
// Under the exit button, in the panel's free space.
constexpr QRect kMoreSettingsGeometry{951, 101, 130, 24};


// The captions in this file are UTF-8 literals and need this conversion; fromLatin1 would garble
// them.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The memo fills its page through a margin-free layout. Each list item becomes one line, and an
// empty list leaves the memo empty.
QPlainTextEdit* NewMemo(QWidget* page, bool readOnly, const QStringList& lines) {
  auto* memo = new QPlainTextEdit(page);
  memo->setReadOnly(readOnly);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  if (!lines.isEmpty()) memo->setPlainText(lines.join(u'\n'));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memo);
  return memo;
}

}  // namespace

// The object name becomes the state-file key, so renaming a component orphans its saved value. The
// parent widget owns the object; components_ only lists it.
template <typename T>
T* MainWindow::Own(T* component, const char* name) {
  component->setObjectName(QString::fromLatin1(name));
  components_.push_back(component);
  return component;
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent), skin_(this) {
  setObjectName(QStringLiteral("Form1"));
  setFont(WindowFont());
  resize(kDesignedWidth, kDesignedHeight);
  // The click handlers reach the dialogs only through these members.
  imagePicker_ = [](QWidget* owner) { return OpenImageFile(owner); };
  folderPicker_ = [](const std::string& title, const std::string& initial, bool newStyle) {
    return PickFolder(title, initial, nullptr, newStyle);
  };
  // Only stored here; it runs from OnStartupTimer after the settings are restored.
  startupDeploy_ = [] { DeployJbig2(); };
  // A batch uses every processor; the window waits for the workers in
  // slices that pump its events, so it stays responsive.
  runOptions_.jobs = OnlineProcessorCount();

  CreateSettingsPanel();
  CreatePages();
  CreateBottom();

  // The order top to bottom is panel, tabs, progress bar, status line.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(settingsPanel);
  layout->addWidget(tabs, 1);
  layout->addWidget(runProgress);
  layout->addWidget(statusPanel);

  // Off until the window is shown; then it fires once, 1 ms later.
  startupTimer = Own(new QTimer(this), "Timer1");
  // The timer is not single-shot, so OnStartupTimer stops it first to fire only once.
  startupTimer->setInterval(1);
  connect(startupTimer, &QTimer::timeout, this, &MainWindow::OnStartupTimer);

  // This must come after CreateSettingsPanel: the button lives in settingsPanel and the tab order
  // continues from ocrLanguageList. Its controls are appended after Timer1, so their keys come
  // last in the section.
  CreateMoreSettings();
}

// A state file written before the dialog existed lacks its keys: the
// controls then keep their defaults.
void MainWindow::CreateMoreSettings() {
  moreSettingsButton = new QPushButton(Q("更多设置…"), settingsPanel);
  moreSettingsButton->setObjectName(QStringLiteral("bt_more"));
  moreSettingsButton->setGeometry(kMoreSettingsGeometry);
  moreSettings = new MoreSettingsDialog(this);
  // These are pushed without Own, so they keep the object names the dialog gave them. The button
  // itself is never recorded.
  components_.push_back(moreSettings->turningList);
  components_.push_back(moreSettings->pdfAList);
  components_.push_back(moreSettings->colourMrcBox);
  components_.push_back(moreSettings->keepSourceCodingBox);
  components_.push_back(moreSettings->altoBox);
  components_.push_back(moreSettings->hocrBox);
  components_.push_back(moreSettings->plainTextBox);
  components_.push_back(moreSettings->deskewBox);
  connect(moreSettingsButton, &QPushButton::clicked, this, &MainWindow::OnMoreSettingsClicked);
  setTabOrder(ocrLanguageList, moreSettingsButton);
}

// Window-modal: the panel waits while the dialog is open.
void MainWindow::OnMoreSettingsClicked() { moreSettings->open(); }

MainWindow::~MainWindow() = default;

// The order of creation is the order of the keys in the state file.
void MainWindow::CreateSettingsPanel() {
  // The panel is recorded like the other containers below, but it is none of the kinds that form
  // state saves, so it only takes a place in the list.
  settingsPanel = Own(new QFrame(this), "Panel1");
  settingsPanel->setFixedHeight(kSettingsPanelHeight);
  CreateRunButtons();
  CreateConversionSettings();
  CreateMaskList();
  CreateOcrSettings();
  logoPicture = Own(new QLabel(settingsPanel), "Image1");
  logoPicture->setGeometry(kLogoGeometry);
  logoPicture->setPixmap(LogoPicture(kLogoGeometry.width(), kLogoGeometry.height()));
  ConnectRunButtons();
  SetSettingsTabOrder();
}

void MainWindow::CreateRunButtons() {
  exitButton = NewRunButton("SpeedButton10", "退出", QStyle::SP_DialogCloseButton,
                            {951, 37, 130, 59});
  // The only button with a hint; the state file records every button's hint.
  exitButton->setToolTip(Q("退出"));
  singleImageButton =
      NewRunButton("SpeedButton2", "单个图像", QStyle::SP_FileIcon, {774, 20, 130, 37});
  folderRunButton = NewRunButton("SpeedButton1", "批量转换", QStyle::SP_DirIcon, {774, 76, 130, 37});
}

// Rows and check boxes interleave: the state file lists them in this order.
void MainWindow::CreateConversionSettings() {
  // Starting values come from a default-built ConversionSettings. They remain whenever the state
  // file has no key for a control.
  const ConversionSettings defaults;
  NewLabel("Label2", "彩色图像压缩因子", {27, 15});
  colourFactorEdit = NewSettingEdit("SpinEdit1", {133, 10}, kFactorRange, defaults.ColourFactor);
  NewLabel("Label3", "灰度图像压缩因子", {27, 44});
  grayFactorEdit = NewSettingEdit("SpinEdit2", {133, 39}, kFactorRange, defaults.GrayFactor);
  bwToJbig2Box =
      NewSettingBox("ck_tif", "黑白图像压缩为jbig2格式pdf", {254, 42}, defaults.BwToJbig2);
  NewLabel("Label1", "黑白图像压缩因子", {27, 73});
  bwFactorEdit = NewSettingEdit("SpinEdit3", {133, 68}, kFactorRange, defaults.BwFactor);
  bwAsColourBox =
      NewSettingBox("CheckBox1", "黑白图像按彩色图像处理", {254, 71}, defaults.BwAsColour);
  NewLabel("Label6", "jpeg压缩因子", {51, 103});
  jpegQualityEdit =
      NewSettingEdit("SpinEdit4", {133, 98}, kJpegQualityRange, defaults.JpegQuality);
  colourToJpeg2000Box = NewSettingBox("CheckBox2", "彩色图像存储为jpeg2000格式pdf", {254, 13},
                                      defaults.ColourToJpeg2000);
}

void MainWindow::CreateMaskList() {
  NewLabel("Label5", "批量图像类型", {196, 103});
  maskListEdit = Own(new QLineEdit(Q(kDefaultMasks), settingsPanel), "e_ext");
  maskListEdit->setGeometry(277, 99, 444, 21);
}

void MainWindow::CreateOcrSettings() {
  const ConversionSettings defaults;
  twoLayerBox = NewSettingBox("CheckBox3", "双层pdf", {520, 13}, defaults.TwoLayer);
  textRedBox = NewSettingBox("CheckBox4", "文字红色", {520, 42}, defaults.TextRed);
  NewLabel("Label7", "ocr语言", {520, 73});
  ocrLanguageList = Own(new QComboBox(settingsPanel), "cb_yy");
  for (std::string_view item : OcrLanguageItems()) {
    ocrLanguageList->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
  }
  // The list index is the language code.
  ocrLanguageList->setCurrentIndex(defaults.OcrLanguage);
  // The height comes from the size hint, because a combo box's height depends on the font.
  ocrLanguageList->setGeometry(572, 69, 149, ocrLanguageList->sizeHint().height());
}

void MainWindow::ConnectRunButtons() {
  connect(singleImageButton, &QToolButton::clicked, this, &MainWindow::OnSingleImageClicked);
  connect(folderRunButton, &QToolButton::clicked, this, &MainWindow::OnFolderRunClicked);
  connect(exitButton, &QToolButton::clicked, this, &MainWindow::OnExitClicked);
}

// The keyboard walks the settings column by column, not in creation order.
void MainWindow::SetSettingsTabOrder() {
  QWidget* const order[] = {colourFactorEdit, grayFactorEdit,      bwFactorEdit,
                            jpegQualityEdit,  colourToJpeg2000Box, bwToJbig2Box,
                            bwAsColourBox,    maskListEdit,        twoLayerBox,
                            textRedBox,       ocrLanguageList};
  // Each widget is linked to the one before it: eleven widgets give ten links.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

QToolButton* MainWindow::NewRunButton(const char* name, const char* caption,
                                      QStyle::StandardPixmap icon, QRect geometry) {
  QToolButton* button = Own(new QToolButton(settingsPanel), name);
  button->setText(Q(caption));
  button->setIcon(style()->standardIcon(icon));
  button->setGeometry(geometry);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  return button;
}

QLabel* MainWindow::NewLabel(const char* name, const char* caption, QPoint at) {
  QLabel* label = Own(new QLabel(Q(caption), settingsPanel), name);
  label->adjustSize();
  label->move(at);
  return label;
}

// As many characters as the range's maximum has digits (4 for 0..1000, 3 for
// the JPEG quality).
SpinEdit* MainWindow::NewSettingEdit(const char* name, QPoint at, SettingRange range, int value) {
  const int maxLength = static_cast<int>(QString::number(range.maximum).size());
  SpinEdit* edit = Own(new SpinEdit(settingsPanel, range, maxLength, value), name);
  edit->setGeometry(QRect(at, kSettingEditSize));
  return edit;
}

QCheckBox* MainWindow::NewSettingBox(const char* name, const char* caption, QPoint at,
                                     bool checked) {
  QCheckBox* box = Own(new QCheckBox(Q(caption), settingsPanel), name);
  box->setChecked(checked);
  box->adjustSize();
  box->move(at);
  return box;
}

void MainWindow::CreatePages() {
  tabs = Own(new QTabWidget(this), "RzPageControl1");
  // The tab order follows this table. Tab 0, the usage text, is selected on every show.
  const struct {
    const char* caption;
    const char* memoName;
    bool readOnly;
    QStringList lines;
  } pages[] = {{"使用说明", "Memo3", true, UsageTextLines()},
               {"合格日志", "Memo1", false, {}},
               {"不合格日志", "Memo2", false, {}},
               {"更新日志", "Memo4", true, VersionHistoryLines()}};
  // These pointers match the pages entry for entry, by index, so both arrays must keep the same
  // order and length.
  QPlainTextEdit** memos[] = {&usageText, &qualifiedLog, &unqualifiedLog, &versionHistory};
  int index = 0;
  for (const auto& page : pages) {
    auto* sheet = new QWidget(tabs);
    sheet->setObjectName(QStringLiteral("TabSheet%1").arg(index + 1));
    QPlainTextEdit* memo = Own(NewMemo(sheet, page.readOnly, page.lines), page.memoName);
    // The tag keeps memo text out of both saving and loading.
    SetTag(memo, kUnsavedTag);
    *memos[index] = memo;
    tabs->addTab(sheet, Q(page.caption));
    ++index;
  }
}

void MainWindow::CreateBottom() {
  runProgress = Own(new QProgressBar(this), "ProgressBar1");
  runProgress->setFixedHeight(kProgressBarHeight);
  runProgress->setTextVisible(false);
  // 0..100 is only a starting range; a run sets its own maximum through SetProgressMax.
  runProgress->setRange(0, 100);
  runProgress->setValue(0);
  statusPanel = Own(new QLabel(this), "Panel2");
  statusPanel->setFixedHeight(kStatusPanelHeight);
  statusPanel->setAlignment(Qt::AlignCenter);
  statusPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
}

ConversionSettings MainWindow::ReadConversionSettings() const {
  ConversionSettings settings;
  settings.ColourFactor = SpinTextValue(colourFactorEdit->Text().toStdString());
  settings.GrayFactor = SpinTextValue(grayFactorEdit->Text().toStdString());
  settings.BwFactor = SpinTextValue(bwFactorEdit->Text().toStdString());
  settings.JpegQuality = SpinTextValue(jpegQualityEdit->Text().toStdString());
  settings.BwToJbig2 = bwToJbig2Box->isChecked();
  settings.BwAsColour = bwAsColourBox->isChecked();
  settings.ColourToJpeg2000 = colourToJpeg2000Box->isChecked();
  settings.TwoLayer = twoLayerBox->isChecked();
  settings.TextRed = textRedBox->isChecked();
  // The index can be -1 when form state found a saved index beyond the list, and
  // OcrLanguageFromIndex receives it as it is.
  settings.OcrLanguage = OcrLanguageFromIndex(ocrLanguageList->currentIndex());
  // The dialog writes its fields into the same struct after the panel's fields are filled.
  moreSettings->ReadInto(settings);
  return settings;
}

// Any log other than Qualified goes to the unqualified memo.
QPlainTextEdit* MainWindow::LogMemo(RunLog log) const {
  return log == RunLog::Qualified ? qualifiedLog : unqualifiedLog;
}

void MainWindow::ClearLog(RunLog log) { LogMemo(log)->clear(); }

void MainWindow::AppendLog(RunLog log, const std::string& line) {
  LogMemo(log)->appendPlainText(QString::fromStdString(line));
}

std::vector<std::string> MainWindow::LogLines(RunLog log) const {
  std::vector<std::string> lines;
  const QTextDocument* document = LogMemo(log)->document();
  // An empty document still has one block, so without this check it would report one empty line.
  if (document->isEmpty()) return lines;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    lines.push_back(block.text().toStdString());
  }
  return lines;
}

void MainWindow::SetStatusText(const std::string& text) {
  statusPanel->setText(QString::fromStdString(text));
}

// OnShown copies the idle text into the tooltip, because SetStatusText overwrites the visible text
// during a run.
std::string MainWindow::IdleStatusText() const { return statusPanel->toolTip().toStdString(); }

void MainWindow::SetProgressMax(int maximum) { runProgress->setMaximum(maximum); }

void MainWindow::SetProgressPosition(int position) { runProgress->setValue(position); }

void MainWindow::SelectTab(int index) { tabs->setCurrentIndex(index); }

ConversionSettings MainWindow::ReadSettings() { return ReadConversionSettings(); }

std::string MainWindow::MaskListText() const { return maskListEdit->text().toStdString(); }

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window coming back from the task bar is not shown anew.
  if (!event->spontaneous()) OnShown();
}

void MainWindow::OnShown() {
  tabs->setCurrentIndex(0);
  // The skin is applied to the window as it is shown.
  skin_.SetActive(false);
  skin_.SetActive(true);
  QCoreApplication::setApplicationName(Q(kApplicationTitle));
  setWindowTitle(Q(kWindowCaption));
  statusPanel->setText(IdleStatusLine());
  statusPanel->setToolTip(statusPanel->text());
  // Both logs start out showing the usage text until a run clears them.
  const QString usage = usageText->toPlainText();
  qualifiedLog->setPlainText(usage);
  unqualifiedLog->setPlainText(usage);
  // Stopping before starting restarts the countdown on each show. The restore then runs after the
  // event loop has shown the window.
  startupTimer->stop();
  startupTimer->start();
}

void MainWindow::OnStartupTimer() {
  startupTimer->stop();
  // The window's own tag equals kUnsavedTag only if set so, so LoadFormState normally fits the
  // window to the work area. The signal is sent after the restore and before the deploy, so the
  // startup probe times the restore but not the deploy.
  LoadFormState(*this, components_, stateFile_, kUnsavedTag);
  emit StartupRestored();
  try {
    // Only std::exception is caught; anything else leaves the handler.
    if (startupDeploy_) startupDeploy_();
  } catch (const std::exception& error) {
    // The window stays open; conversions then run without an encoder path.
    ShowMessageBox(error.what(), kApplicationTitle);
  }
}

void MainWindow::Run(bool single, const std::string& input, const std::string& output) {
  // Temporary file names are fixed per task, so a run must not start inside
  // another: the run buttons wait until this one is over.
  runActive_ = true;
  // The buttons are re-enabled even after an exception, because the catch below ends the try
  // without leaving the method.
  folderRunButton->setEnabled(false);
  singleImageButton->setEnabled(false);
  try {
    // Only folder runs can watch; a single image is always converted once.
    if (!single && moreSettings->watchFolderBox->isChecked()) {
      Watch(input, output);
    } else {
      RunConversion(*this, single, input, output, runOptions_);
    }
  } catch (const std::exception& error) {
    ShowMessageBox(error.what(), kApplicationTitle);
  }
  folderRunButton->setEnabled(true);
  singleImageButton->setEnabled(true);
  runActive_ = false;
  if (closePending_) {
    closePending_ = false;
    // closeEvent ignored the close while runActive_ was set. Now that it is false, this close goes
    // through and saves the state.
    close();
  }
}

// How often a watch that waits for images lets the window take its input.
constexpr int kWatchPumpMs = 100;

// The folder's images, then each image that arrives, until the batch button
// is pressed again (or the window closed).
void MainWindow::Watch(const std::string& input, const std::string& output) {
  // The batch caption is kept so that Restore can put it back.
  const QString batchText = folderRunButton->text();
  watching_ = true;
  stopWatching_ = false;
  folderRunButton->setText(Q("停止监视"));
  // Run has just disabled this button. It is enabled again so it can serve as the stop button, and
  // OnFolderRunClicked checks watching_ before runActive_.
  folderRunButton->setEnabled(true);
  // The destructor runs on a normal return or an exception, so the caption and watching_ are
  // restored before Run's catch shows any message.
  struct Restore {
    MainWindow& window;
    QString text;
    ~Restore() {
      window.folderRunButton->setText(text);
      window.watching_ = false;
    }
  } restore{*this, batchText};
  (void)WatchFolder(*this, input, output, runOptions_,
                    {.pumpEveryMs = kWatchPumpMs, .stopRequested = [this] { return stopWatching_; }});
}

void MainWindow::OnSingleImageClicked() {
  // Events are pumped during a run, so this check keeps a second run from starting even if a click
  // gets through.
  if (runActive_) return;
  const std::string image = imagePicker_(this);
  if (image.empty()) return;
  // The output folder uses the new style, which can make a folder and always opens at the home
  // folder.
  const std::string output = folderPicker_("请选择pdf保存路径", {}, true);
  if (output.empty()) return;
  Run(true, image, output);
}

void MainWindow::OnFolderRunClicked() {
  if (watching_) {
    stopWatching_ = true;
    return;
  }
  if (runActive_) return;
  // The input uses the classic style, which cannot make folders. With no initial folder it opens
  // at the home folder.
  const std::string input = folderPicker_("请选择图像路径", {}, false);
  if (input.empty()) return;
  const std::string output = folderPicker_("请选择pdf保存路径", {}, true);
  if (output.empty()) return;
  Run(false, input, output);
}

void MainWindow::OnExitClicked() { close(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  if (runActive_) {
    // Closing in the middle of a run would leave it converting behind a
    // hidden window; the window closes as soon as the run is over.
    closePending_ = true;
    // A watch otherwise never returns, so the pending close would never happen.
    stopWatching_ = true;
    statusPanel->setText(Q("正在处理,本次转换结束后自动退出......"));
    event->ignore();
    return;
  }
  // The state is saved before the base handler accepts the close.
  OnClosing();
  QWidget::closeEvent(event);
}

void MainWindow::OnClosing() {
  SaveFormState(*this, components_, stateFile_, kUnsavedTag);
  // The skin is switched off only after its window's state is saved.
  skin_.SetActive(false);
}

}  // namespace pixdoc
