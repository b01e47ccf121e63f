// The picture in the top right corner of the main window: a scanned page
// turning into a PDF, under the program's green sprout.
#pragma once

#include <QPixmap>

namespace pixdoc {

QPixmap LogoPicture(int width, int height);

}  // namespace pixdoc
