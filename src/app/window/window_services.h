// What the window front end lends the core for the life of the application:
// message boxes, message pumping and the progress window.
#pragma once

namespace pixdoc {

// Needs a QApplication. Sets the program's font for every window, installs
// the message sink (a modal box, caption "提示" unless given, always on top,
// owned by the active window), the pump hook (QCoreApplication::processEvents)
// and the progress window.
void InstallWindowServices();

// Puts the core's defaults back and marks the process as terminating;
// call before the QApplication goes.
void RemoveWindowServices();

}  // namespace pixdoc
