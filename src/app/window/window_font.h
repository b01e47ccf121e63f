// The font of every window of the program. The design asks for "宋体"
// (SimSun), 13 pixels high; fontconfig knows no alias for it, so the
// Song-style AR PL UMing is named explicitly.
#pragma once

#include <QFont>

namespace pixdoc {

QFont WindowFont();

}  // namespace pixdoc
