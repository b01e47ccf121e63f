// The main window's skin: one style sheet over the window and its controls.
// Windows that carry the unskinned tag (99) are never children of the main
// window, so the sheet does not reach them.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace pixdoc {

class WindowSkin {
 public:
  explicit WindowSkin(QWidget* window) : window_(window) {}

  // Switching on applies the sheet to the window as it is now.
  void SetActive(bool active);

 private:
  QPointer<QWidget> window_;
  bool active_ = false;
};

}  // namespace pixdoc
