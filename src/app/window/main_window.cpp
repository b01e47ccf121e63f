#include "app/window/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/window/folder_picker.h"
#include "app/window/form_state.h"
#include "app/window/image_open_dialog.h"
#include "app/window/logo_picture.h"
#include "app/window/spin_edit.h"
#include "app/window/window_font.h"
#include "app/window/window_texts.h"
#include "store/deploy.h"
#include "util/error.h"
#include "util/message_box.h"

namespace pixdoc {
namespace {

constexpr int kPanel1Height = 132;
constexpr int kProgressBarHeight = 26;
constexpr int kPanel2Height = 33;
constexpr int kSpinWidth = 56;
constexpr int kSpinHeight = 22;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

void PlaceLabel(QLabel* label, int x, int y) {
  label->adjustSize();
  label->move(x, y);
}

void PlaceCheckBox(QCheckBox* box, int x, int y, bool checked) {
  box->setChecked(checked);
  box->adjustSize();
  box->move(x, y);
}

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

template <typename T>
T* TForm1::Own(T* component, const char* name) {
  component->setObjectName(QString::fromLatin1(name));
  components_.push_back(component);
  return component;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent), skin_(this) {
  setObjectName(QStringLiteral("Form1"));
  setFont(WindowFont());
  resize(kDesignedWidth, kDesignedHeight);
  imagePicker_ = [](QWidget* owner) { return OpenImageFile(owner); };
  folderPicker_ = [](const std::string& title, const std::string& initial, bool newStyle) {
    return PickFolder(title, initial, nullptr, newStyle);
  };
  startupDeploy_ = [] { DeployJbig2(); };

  CreateSettingsPanel();
  CreatePages();
  CreateBottom();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(RzPageControl1, 1);
  layout->addWidget(ProgressBar1);
  layout->addWidget(Panel2);

  // Disabled until the window is shown; then it fires once, 1 ms later.
  Timer1 = Own(new QTimer(this), "Timer1");
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

TForm1::~TForm1() = default;

// The order of creation is the order of the keys in the state file.
void TForm1::CreateSettingsPanel() {
  Panel1 = Own(new QFrame(this), "Panel1");
  Panel1->setFixedHeight(kPanel1Height);

  SpeedButton10 = Own(new QToolButton(Panel1), "SpeedButton10");
  SpeedButton10->setText(Q("退出"));
  SpeedButton10->setToolTip(Q("退出"));
  SpeedButton10->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  SpeedButton10->setGeometry(951, 37, 130, 59);
  SpeedButton2 = Own(new QToolButton(Panel1), "SpeedButton2");
  SpeedButton2->setText(Q("单个图像"));
  SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
  SpeedButton2->setGeometry(774, 20, 130, 37);
  SpeedButton1 = Own(new QToolButton(Panel1), "SpeedButton1");
  SpeedButton1->setText(Q("批量转换"));
  SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
  SpeedButton1->setGeometry(774, 76, 130, 37);
  for (QToolButton* button : {SpeedButton10, SpeedButton2, SpeedButton1}) {
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }

  Label2 = Own(new QLabel(Q("彩色图像压缩因子"), Panel1), "Label2");
  PlaceLabel(Label2, 27, 15);
  SpinEdit1 = Own(new SpinEdit(Panel1, kFactorRange, 4, 15), "SpinEdit1");
  SpinEdit1->setGeometry(133, 10, kSpinWidth, kSpinHeight);
  Label3 = Own(new QLabel(Q("灰度图像压缩因子"), Panel1), "Label3");
  PlaceLabel(Label3, 27, 44);
  SpinEdit2 = Own(new SpinEdit(Panel1, kFactorRange, 4, 3), "SpinEdit2");
  SpinEdit2->setGeometry(133, 39, kSpinWidth, kSpinHeight);
  ck_tif = Own(new QCheckBox(Q("黑白图像压缩为jbig2格式pdf"), Panel1), "ck_tif");
  PlaceCheckBox(ck_tif, 254, 42, true);
  Label1 = Own(new QLabel(Q("黑白图像压缩因子"), Panel1), "Label1");
  PlaceLabel(Label1, 27, 73);
  SpinEdit3 = Own(new SpinEdit(Panel1, kFactorRange, 4, 1), "SpinEdit3");
  SpinEdit3->setGeometry(133, 68, kSpinWidth, kSpinHeight);
  CheckBox1 = Own(new QCheckBox(Q("黑白图像按彩色图像处理"), Panel1), "CheckBox1");
  PlaceCheckBox(CheckBox1, 254, 71, false);
  Label6 = Own(new QLabel(Q("jpeg压缩因子"), Panel1), "Label6");
  PlaceLabel(Label6, 51, 103);
  SpinEdit4 = Own(new SpinEdit(Panel1, kJpegQualityRange, 3, 80), "SpinEdit4");
  SpinEdit4->setGeometry(133, 98, kSpinWidth, kSpinHeight);
  CheckBox2 = Own(new QCheckBox(Q("彩色图像存储为jpeg2000格式pdf"), Panel1), "CheckBox2");
  PlaceCheckBox(CheckBox2, 254, 13, true);
  Label5 = Own(new QLabel(Q("批量图像类型"), Panel1), "Label5");
  PlaceLabel(Label5, 196, 103);
  e_ext = Own(new QLineEdit(Q("*.jpg,*.tif"), Panel1), "e_ext");
  e_ext->setGeometry(277, 99, 444, 21);
  CheckBox3 = Own(new QCheckBox(Q("双层pdf"), Panel1), "CheckBox3");
  PlaceCheckBox(CheckBox3, 520, 13, false);
  CheckBox4 = Own(new QCheckBox(Q("文字红色"), Panel1), "CheckBox4");
  PlaceCheckBox(CheckBox4, 520, 42, false);
  Label7 = Own(new QLabel(Q("ocr语言"), Panel1), "Label7");
  PlaceLabel(Label7, 520, 73);
  cb_yy = Own(new QComboBox(Panel1), "cb_yy");
  for (std::string_view item : OcrLanguageItems()) {
    cb_yy->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
  }
  cb_yy->setCurrentIndex(0);
  cb_yy->setGeometry(572, 69, 149, cb_yy->sizeHint().height());

  Image1 = Own(new QLabel(Panel1), "Image1");
  Image1->setGeometry(1125, 1, 160, 128);
  Image1->setPixmap(LogoPicture(160, 128));

  connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
  connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(SpeedButton10, &QToolButton::clicked, this, &TForm1::SpeedButton9Click);

  setTabOrder(SpinEdit1, SpinEdit2);
  setTabOrder(SpinEdit2, SpinEdit3);
  setTabOrder(SpinEdit3, SpinEdit4);
  setTabOrder(SpinEdit4, CheckBox2);
  setTabOrder(CheckBox2, ck_tif);
  setTabOrder(ck_tif, CheckBox1);
  setTabOrder(CheckBox1, e_ext);
  setTabOrder(e_ext, CheckBox3);
  setTabOrder(CheckBox3, CheckBox4);
  setTabOrder(CheckBox4, cb_yy);
}

void TForm1::CreatePages() {
  RzPageControl1 = Own(new QTabWidget(this), "RzPageControl1");
  const struct {
    const char* caption;
    const char* memoName;
    bool readOnly;
    QStringList lines;
  } pages[] = {{"使用说明", "Memo3", true, UsageTextLines()},
               {"合格日志", "Memo1", false, {}},
               {"不合格日志", "Memo2", false, {}},
               {"更新日志", "Memo4", true, VersionHistoryLines()}};
  QPlainTextEdit** memos[] = {&Memo3, &Memo1, &Memo2, &Memo4};
  int index = 0;
  for (const auto& page : pages) {
    auto* sheet = new QWidget(RzPageControl1);
    sheet->setObjectName(QStringLiteral("TabSheet%1").arg(index + 1));
    QPlainTextEdit* memo = Own(NewMemo(sheet, page.readOnly, page.lines), page.memoName);
    SetTag(memo, kMemoTag);
    *memos[index] = memo;
    RzPageControl1->addTab(sheet, Q(page.caption));
    ++index;
  }
}

void TForm1::CreateBottom() {
  ProgressBar1 = Own(new QProgressBar(this), "ProgressBar1");
  ProgressBar1->setFixedHeight(kProgressBarHeight);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  Panel2 = Own(new QLabel(this), "Panel2");
  Panel2->setFixedHeight(kPanel2Height);
  Panel2->setAlignment(Qt::AlignCenter);
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
}

ConversionSettings TForm1::ReadConversionSettings() const {
  ConversionSettings settings;
  settings.ColourFactor = SpinTextValue(SpinEdit1->Text().toStdString());
  settings.GrayFactor = SpinTextValue(SpinEdit2->Text().toStdString());
  settings.BwFactor = SpinTextValue(SpinEdit3->Text().toStdString());
  settings.JpegQuality = SpinTextValue(SpinEdit4->Text().toStdString());
  settings.BwToJbig2 = ck_tif->isChecked();
  settings.BwAsColour = CheckBox1->isChecked();
  settings.ColourToJpeg2000 = CheckBox2->isChecked();
  settings.TwoLayer = CheckBox3->isChecked();
  settings.TextRed = CheckBox4->isChecked();
  settings.OcrLanguage = OcrLanguageFromIndex(cb_yy->currentIndex());
  return settings;
}

QPlainTextEdit* TForm1::LogMemo(RunLog log) const {
  return log == RunLog::Qualified ? Memo1 : Memo2;
}

void TForm1::ClearLog(RunLog log) { LogMemo(log)->clear(); }

void TForm1::AppendLog(RunLog log, const std::string& line) {
  LogMemo(log)->appendPlainText(QString::fromStdString(line));
}

std::vector<std::string> TForm1::LogLines(RunLog log) const {
  std::vector<std::string> lines;
  const QTextDocument* document = LogMemo(log)->document();
  if (document->isEmpty()) return lines;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    lines.push_back(block.text().toStdString());
  }
  return lines;
}

void TForm1::SetStatusText(const std::string& text) {
  Panel2->setText(QString::fromStdString(text));
}

std::string TForm1::IdleStatusText() const { return Panel2->toolTip().toStdString(); }

void TForm1::SetProgressMax(int maximum) { ProgressBar1->setMaximum(maximum); }

void TForm1::SetProgressPosition(int position) { ProgressBar1->setValue(position); }

void TForm1::SelectTab(int index) { RzPageControl1->setCurrentIndex(index); }

ConversionSettings TForm1::ReadSettings() { return ReadConversionSettings(); }

std::string TForm1::MaskListText() const { return e_ext->text().toStdString(); }

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window coming back from the task bar is not shown anew.
  if (!event->spontaneous()) FormShow();
}

void TForm1::FormShow() {
  RzPageControl1->setCurrentIndex(0);
  // The skin is applied to the window as it is shown.
  skin_.SetActive(false);
  skin_.SetActive(true);
  QCoreApplication::setApplicationName(Q(kApplicationTitle));
  setWindowTitle(Q(kWindowCaption));
  Panel2->setText(IdleStatusLine());
  Panel2->setToolTip(Panel2->text());
  const QString usage = Memo3->toPlainText();
  Memo1->setPlainText(usage);
  Memo2->setPlainText(usage);
  Timer1->stop();
  Timer1->start();
}

void TForm1::Timer1Timer() {
  Timer1->stop();
  LoadFormState(*this, components_, stateFile_, kMemoTag);
  emit StartupRestored();
  try {
    if (startupDeploy_) startupDeploy_();
  } catch (const std::exception& error) {
    // The window stays open; conversions then run without an encoder path.
    ShowMessageBox(error.what(), kApplicationTitle);
  }
}

void TForm1::Run(bool single, const std::string& input, const std::string& output) {
  // Temporary file names are fixed per task, so a run must not start inside
  // another: the run buttons wait until this one is over.
  runActive_ = true;
  SpeedButton1->setEnabled(false);
  SpeedButton2->setEnabled(false);
  try {
    RunConversion(*this, single, input, output, runOptions_);
  } catch (const std::exception& error) {
    ShowMessageBox(error.what(), kApplicationTitle);
  }
  SpeedButton1->setEnabled(true);
  SpeedButton2->setEnabled(true);
  runActive_ = false;
  if (closePending_) {
    closePending_ = false;
    close();
  }
}

void TForm1::SpeedButton2Click() {
  if (runActive_) return;
  const std::string image = imagePicker_(this);
  if (image.empty()) return;
  const std::string output = folderPicker_("请选择pdf保存路径", {}, true);
  if (output.empty()) return;
  Run(true, image, output);
}

void TForm1::SpeedButton1Click() {
  if (runActive_) return;
  const std::string input = folderPicker_("请选择图像路径", {}, false);
  if (input.empty()) return;
  const std::string output = folderPicker_("请选择pdf保存路径", {}, true);
  if (output.empty()) return;
  Run(false, input, output);
}

void TForm1::SpeedButton9Click() { close(); }

void TForm1::closeEvent(QCloseEvent* event) {
  if (runActive_) {
    // Closing in the middle of a run would leave it converting behind a
    // hidden window; the window closes as soon as the run is over.
    closePending_ = true;
    Panel2->setText(Q("正在处理,本次转换结束后自动退出......"));
    event->ignore();
    return;
  }
  FormClose();
  QWidget::closeEvent(event);
}

void TForm1::FormClose() {
  SaveFormState(*this, components_, stateFile_, kMemoTag);
  skin_.SetActive(false);
}

}  // namespace pixdoc
