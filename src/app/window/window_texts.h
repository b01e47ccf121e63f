// The fixed texts of the main window: captions, the usage text, the version
// history and the idle status line.
#pragma once

#include <QString>
#include <QStringList>

namespace pixdoc {

inline constexpr const char* kApplicationTitle = "青禾pixdoc转换器";
inline constexpr const char* kWindowCaption = "青禾pixdoc转换器 ver:2.01";

QStringList UsageTextLines();
QStringList VersionHistoryLines();
QString IdleStatusLine();

}  // namespace pixdoc
