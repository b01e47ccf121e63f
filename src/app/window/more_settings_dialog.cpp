/*
 * Builds the dialog of further conversion settings and reads it back. The constructor creates each
 * control through the helpers below, which give it the object name the state file keys on. It
 * seeds every control except the watch-folder box from a default-constructed ConversionSettings,
 * lays them out in a form and makes the close button accept the dialog. ReadInto maps the controls
 * back onto a ConversionSettings, turning list indices into enum values and the three text-file
 * boxes into a bit mask.
 */
#include "src/app/window/more_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pixdoc {
namespace {

// Captions are UTF-8 literals holding Chinese text, so they go through fromUtf8; object names are
// plain ASCII and use fromLatin1.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The items of a list in the order of the setting's values: the index is
// the value.
QComboBox* NewList(QWidget* owner, const char* name, std::initializer_list<const char*> items) {
  auto* list = new QComboBox(owner);
  list->setObjectName(QString::fromLatin1(name));
  for (const char* item : items) list->addItem(Q(item));
  // Index 0 is only a starting point; the constructor then selects the item of the default value.
  list->setCurrentIndex(0);
  return list;
}

// A check box named `name`, checked as `checked` says; `tip`, when given,
// is its tool tip.
QCheckBox* NewCheckBox(QWidget* owner, const char* text, const char* name, bool checked,
                       const char* tip = nullptr) {
  auto* box = new QCheckBox(Q(text), owner);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(checked);
  if (tip != nullptr) box->setToolTip(Q(tip));
  return box;
}

// Turns the selected index into the enum by position, so the items must stay in the order of the
// enum's values: index 1 of the PDF/A list gives the PdfAConformance value 1. An index of -1,
// which a combo box reports when nothing is selected, or any index not below count() yields the
// fallback.
template <typename Enum>
Enum ListValue(const QComboBox* list, Enum fallback) {
  const int index = list->currentIndex();
  return index >= 0 && index < list->count() ? static_cast<Enum>(index) : fallback;
}

}  // namespace

MoreSettingsDialog::MoreSettingsDialog(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("MoreSettingsForm"));
  setWindowTitle(Q("更多设置"));
  // Every control starts from the values a run would use, so a window with no saved state shows
  // them.
  const ConversionSettings defaults;

  // Items in the order of PageTurning's values.
  turningList = NewList(this, "cb_turning", {"双层pdf时摆正页面", "不摆正", "总是摆正"});
  turningList->setCurrentIndex(static_cast<int>(defaults.Turning));
  turningList->setToolTip(Q("横放或倒放的页面按识别到的方向摆正显示,图像本身不变;"
                            "方向不确定的页面保持原样"));
  // Items in the order of PdfAConformance's values.
  pdfAList = NewList(this, "cb_pdfa", {"无", "PDF/A-2u", "PDF/A-2b", "PDF/A-1b"});
  pdfAList->setCurrentIndex(static_cast<int>(defaults.PdfA));
  colourMrcBox = NewCheckBox(this, "彩色与灰度文档页分层压缩", "ck_mrc", defaults.ColourMrc);
  pdfPerFolderBox = NewCheckBox(this, "每个文件夹合成一个PDF", "ck_pdf_per_folder",
                                defaults.PdfPerFolder,
                                "文件夹中的全部图像按顺序合成一个以文件夹命名的PDF,"
                                "每个图像一个书签;有图像失败的文件夹不生成PDF");
  keepSourceCodingBox =
      NewCheckBox(this, "保留原图像编码(jpeg/jpeg2000原样放入,无损图像更小时无损放入)",
                  "ck_keep_coding", defaults.KeepSourceCoding);
  const char* textFileTip = "双层pdf时在每个PDF旁写出识别的文字,每页的词和位置";
  // Each box reads one bit of TextOutputs: a TextOutputs of 5 would check ALTO and plain text and
  // leave hOCR clear.
  altoBox = NewCheckBox(this, "ALTO (.alto.xml)", "ck_alto", (defaults.TextOutputs & 1) != 0,
                        textFileTip);
  hocrBox = NewCheckBox(this, "hOCR (.hocr)", "ck_hocr", (defaults.TextOutputs & 2) != 0,
                        textFileTip);
  plainTextBox = NewCheckBox(this, "纯文本 (.txt)", "ck_txt", (defaults.TextOutputs & 4) != 0,
                             textFileTip);
  deskewBox = NewCheckBox(this, "扫描歪斜的页面纠偏后保存", "ck_deskew", defaults.Deskew,
                          "页面图像按文字行的倾斜角度转正后再压缩保存(改变存档图像)");
  // Starts unchecked rather than from the defaults.
  watchFolderBox = NewCheckBox(this, "监视文件夹", "ck_watch_folder", false,
                               "批量转换后继续监视输入目录,新放入的图像写完后自动转换;"
                               "再按一次批量转换按钮停止监视");
  closeButton = new QPushButton(Q("关闭"), this);
  closeButton->setObjectName(QStringLiteral("bt_close"));
  // As the default button, it is pressed by Enter anywhere in the dialog.
  closeButton->setDefault(true);
  // accept only hides the dialog without deleting it, so its controls keep their values for the
  // next ReadInto.
  connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* form = new QFormLayout;
  form->addRow(Q("页面方向"), turningList);
  form->addRow(Q("PDF/A"), pdfAList);
  form->addRow(colourMrcBox);
  form->addRow(pdfPerFolderBox);
  form->addRow(keepSourceCodingBox);
  auto* textFiles = new QHBoxLayout;
  textFiles->addWidget(altoBox);
  textFiles->addWidget(hocrBox);
  textFiles->addWidget(plainTextBox);
  form->addRow(Q("文本文件"), textFiles);
  form->addRow(deskewBox);
  form->addRow(watchFolderBox);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
}

void MoreSettingsDialog::ReadInto(ConversionSettings& settings) const {
  const ConversionSettings defaults;
  settings.Turning = ListValue(turningList, defaults.Turning);
  settings.PdfA = ListValue(pdfAList, defaults.PdfA);
  settings.ColourMrc = colourMrcBox->isChecked();
  settings.PdfPerFolder = pdfPerFolderBox->isChecked();
  settings.KeepSourceCoding = keepSourceCodingBox->isChecked();
  // The bits of TextOutputKind: 1 ALTO, 2 hOCR, 4 plain text.
  settings.TextOutputs = (altoBox->isChecked() ? 1 : 0) | (hocrBox->isChecked() ? 2 : 0) |
                         (plainTextBox->isChecked() ? 4 : 0);
  settings.Deskew = deskewBox->isChecked();
}

}  // namespace pixdoc
