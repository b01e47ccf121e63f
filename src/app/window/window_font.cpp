/*
 * Builds the shared window font: 13 pixels high, with a list of fallback families that ends in a
 * generic serif.
 */
#include "src/app/window/window_font.h"

#include <QStringList>

namespace pixdoc {

QFont WindowFont() {
  QStringList families;
  families << QStringLiteral("AR PL UMing CN") << QStringLiteral("AR PL UMing TW")
           << QStringLiteral("serif");
  QFont font(families.front());
  font.setFamilies(families);
  font.setPixelSize(13);
  font.setStyleHint(QFont::Serif);
  return font;
}

}  // namespace pixdoc
