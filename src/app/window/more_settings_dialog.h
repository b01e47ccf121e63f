// The "更多设置…" dialog: the settings beyond the main panel (page turning,
// PDF/A conformance, mixed raster content, kept source coding, the text
// files beside two-layer PDFs, one PDF per folder, deskewing). The main window owns one
// dialog for its whole life; its controls keep their values while it is
// hidden and enter the state file with the window's own controls.
#pragma once

#include <QDialog>

#include "src/settings/conversion_settings.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace pixdoc {

class MoreSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit MoreSettingsDialog(QWidget* owner);

  // The dialog's settings written into `settings` (the other fields are
  // left as they are); a list with nothing selected reads as the default.
  void ReadInto(ConversionSettings& settings) const;

  // In the order of creation, which is the order of their keys in the
  // state file: "cb_turning", "cb_pdfa", "ck_mrc", "ck_keep_coding",
  // "ck_alto", "ck_hocr", "ck_txt", "ck_deskew".
  QComboBox* turningList;
  QComboBox* pdfAList;
  QCheckBox* colourMrcBox;
  QCheckBox* keepSourceCodingBox;
  // The text files beside each two-layer PDF: ALTO, hOCR, plain text.
  QCheckBox* altoBox;
  QCheckBox* hocrBox;
  QCheckBox* plainTextBox;
  QCheckBox* deskewBox;
  QPushButton* closeButton;
  // Not kept in the state file (a run's shape, chosen for each run): every
  // window starts with one PDF per image.
  QCheckBox* pdfPerFolderBox;
  // Not kept either: a batch conversion ("批量转换") then goes on watching
  // its input folder, converting each image that arrives, until the button
  // is pressed again.
  QCheckBox* watchFolderBox;
};

}  // namespace pixdoc
