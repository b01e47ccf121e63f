// The open dialog of the single-image button: its filter list, shown exactly
// as the names are written ("一般图像文件 (*.tif;*.gif;...)"), with the
// patterns each name stands for.
#pragma once

#include <QStringList>
#include <string>
#include <vector>

class QWidget;

namespace pixdoc {

struct ImageFilter {
  QString displayName;
  QStringList patterns;
};

const std::vector<ImageFilter>& ImageOpenFilters();

// The filters in the form QFileDialog takes: the display name followed by
// the patterns in Qt's syntax, which the dialog hides (HideNameFilterDetails)
// so only the display name shows.
QStringList ImageOpenNameFilters();

// The chosen image's path, or empty text when cancelled.
std::string OpenImageFile(QWidget* owner);

}  // namespace pixdoc
