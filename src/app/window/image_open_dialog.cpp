/*
 * Builds the open dialog of the single-image button. A fixed table of filter names is parsed once
 * into ImageFilter records, whose patterns come from the parenthesised tail of each name.
 * ImageOpenNameFilters turns those records back into Qt's filter syntax. OpenImageFile runs a
 * non-native QFileDialog with that list and a preview label that is redrawn each time the current
 * file changes. It returns the chosen path, or empty text on cancel.
 */
#include "src/app/window/image_open_dialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QRegularExpression>

namespace pixdoc {
namespace {

// A name whose patterns are the ones written in its parentheses.
ImageFilter NamedByItsPatterns(const QString& name) {
  // Only a parenthesised group at the very end of the name counts. "JPEG Bitmap
  // (*.jpg;*.jpeg;*.jpe;*.jif)" yields the four patterns split at ';', and empty pieces from ";;"
  // are dropped. A name with no such group keeps an empty pattern list, and displayName always
  // keeps the whole name, parentheses included.
  static const QRegularExpression inParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
  ImageFilter filter{name, {}};
  const QRegularExpressionMatch match = inParentheses.match(name);
  if (match.hasMatch()) {
    filter.patterns = match.captured(1).split(u';', Qt::SkipEmptyParts);
  }
  return filter;
}

constexpr int kPreviewSide = 200;

// A picture of the file under the cursor beside the file list, as far as
// Qt's own readers know the format.
void AddPreview(QFileDialog& dialog) {
  // A layout that is not a grid gets no preview. This runs after DontUseNativeDialog is set, so it
  // inspects the layout of Qt's own widget dialog.
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (grid == nullptr) return;
  auto* preview = new QLabel(QStringLiteral("预览"), &dialog);
  preview->setObjectName(QStringLiteral("imagePreview"));
  preview->setAlignment(Qt::AlignCenter);
  preview->setFixedSize(kPreviewSide, kPreviewSide);
  preview->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // The preview goes in a new column to the right of every existing one. It starts at row 1 and
  // spans the remaining rowCount() - 1 rows, so the first row is not covered.
  grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1);
  QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Only pictures larger than the label are scaled, and their aspect ratio is kept: 800x400
    // becomes 200x100. Smaller pictures are shown at their own size. When the reader cannot tell
    // the size, the picture is read unscaled.
    if (size.isValid() && (size.width() > kPreviewSide || size.height() > kPreviewSide)) {
      reader.setScaledSize(size.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    // Anything the readers cannot decode, such as a folder, an unknown format or an unreadable
    // file, clears the picture and shows the fallback text.
    if (image.isNull()) {
      preview->setPixmap({});
      preview->setText(QStringLiteral("无预览"));
    } else {
      preview->setPixmap(QPixmap::fromImage(image));
    }
  });
}

}  // namespace

const std::vector<ImageFilter>& ImageOpenFilters() {
  // The table is built on the first call only. The returned reference stays valid for the rest of
  // the program.
  static const std::vector<ImageFilter> filters = [] {
    const char* const names[] = {
        "一般图像文件 (*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.dcm;*.wmf;*.emf;*.tga;"
        "*.pxm;*.wbmp;*.jp2;*.j2k;*.dcx;*.crw;*.psd;*.iev;*.lyr;*.all;*.wdp;*.avi;*.mpg;*.wmv)",
        "所有文件 (*.*)",
        "TIFF Bitmap (*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif)",
        "CompuServe Bitmap (*.gif)",
        "JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)",
        "PaintBrush (*.pcx)",
        "Windows Bitmap (*.bmp;*.dib;*.rle)",
        "Windows Icon (*.ico)",
        "Windows Cursor (*.cur)",
        "Portable Network Graphics (*.png)",
        "DICOM Bitmap (*.dcm;*.dic;*.dicom;*.v2)",
        "Windows Metafile (*.wmf)",
        "Enhanced Windows Metafile (*.emf)",
        "Targa Bitmap (*.tga;*.targa;*.vda;*.icb;*.vst;*.pix)",
        "Portable Pixmap, GrayMap, BitMap (*.pxm;*.ppm;*.pgm;*.pbm)",
        "Wireless Bitmap (*.wbmp)",
        "JPEG2000 (*.jp2)",
        "JPEG2000 Code Stream (*.j2k;*.jpc;*.j2c)",
        "Multipage PCX (*.dcx)",
        "Camera RAW (*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;"
        "*.sr2)",
        "Photoshop PSD (*.psd)",
        "Vectorial objects (*.iev)",
        "Layers (*.lyr)",
        "Layers and objects (*.all)",
        "Microsoft HD Photo (*.wdp;*.hdp)",
        "Windows视频 (*.avi)",
        "Mpeg (*.mpeg;*.mpg)",
        "Windows Media Video (*.wmv)",
    };
    std::vector<ImageFilter> list;
    for (const char* name : names) list.push_back(NamedByItsPatterns(QString::fromUtf8(name)));
    return list;
  }();
  return filters;
}

QStringList ImageOpenNameFilters() {
  QStringList result;
  for (const ImageFilter& filter : ImageOpenFilters()) {
    // For "CompuServe Bitmap (*.gif)" this gives "CompuServe Bitmap (*.gif) (*.gif)". Qt uses the
    // last parenthesised part as the patterns, and HideNameFilterDetails hides only that part, so
    // the list shows the name as written.
    result << filter.displayName + QStringLiteral(" (") + filter.patterns.join(u' ') + u')';
  }
  return result;
}

std::string OpenImageFile(QWidget* owner) {
  QFileDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("OpenImageEnDialog1"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOptions(QFileDialog::HideNameFilterDetails | QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters(ImageOpenNameFilters());
  dialog.setWindowModality(Qt::ApplicationModal);
  AddPreview(dialog);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  // An accepted dialog with no selection is treated like a cancel.
  return chosen.isEmpty() ? std::string() : chosen.front().toStdString();
}

}  // namespace pixdoc
