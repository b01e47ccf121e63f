/*
 * Switches the main window's skin on and off by setting or clearing one style sheet on that
 * window. The sheet is built once, on first use, and every later call reuses the same string.
 */
#include "src/app/window/skin.h"

namespace pixdoc {
namespace {

// Rules that name an object (#Form1, #Panel1, #Panel2) style only those widgets. The type rules
// reach each tool button, line edit, combo list, tab, plain text edit and progress bar under the
// window.
const QString& SkinStyleSheet() {
  // Soft grey-green panels, white memos, a blue caption on the selected tab.
  static const QString sheet = QStringLiteral(R"(
#Form1 { background: #eef2ee; }
#Panel1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfdfb, stop:1 #dfe8df);
          border-bottom: 1px solid #a9b8a9; }
#Panel2 { background: #e4ebe4; color: #203020;
          border-top: 1px solid #ffffff; border-left: 1px solid #ffffff;
          border-bottom: 1px solid #8a998a; border-right: 1px solid #8a998a; }
QToolButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #d7e3d7);
              border: 1px solid #8fa88f; border-radius: 4px; color: #1d2b1d; }
QToolButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #c3dcc3);
                    border-color: #4f8a4f; }
QToolButton:pressed { background: #b5cfb5; }
QToolButton:disabled { color: #8a948a; border-color: #b8c4b8; background: #e7ece7; }
QLineEdit { background: #ffffff; border: 1px solid #9fb09f; border-radius: 2px; padding: 0 2px; }
QComboBox QAbstractItemView { background: #ffffff; selection-background-color: #cfe3cf;
                              selection-color: #000000; }
QTabWidget::pane { border: 1px solid #a9b8a9; top: -1px; background: #ffffff; }
QTabBar::tab { background: #e2e9e2; border: 1px solid #a9b8a9; border-bottom: none;
               padding: 4px 14px; margin-right: 2px; color: #202820; }
QTabBar::tab:selected { background: #ffffff; color: #0000ff; }
QTabBar::tab:!selected { margin-top: 2px; }
QPlainTextEdit { background: #ffffff; border: none; color: #000000; }
QProgressBar { background: #f4f7f4; border: 1px solid #a9b8a9; }
QProgressBar::chunk { background: #5fa55f; }
)");
  // A reference to a function-local static, so the string lives for the whole process.
  return sheet;
}

}  // namespace

void WindowSkin::SetActive(bool active) {
  // A call that repeats the current state does nothing and does not apply the sheet again.
  if (active == active_) return;
  active_ = active;
  // Switching off sets an empty sheet, which returns the window and its children to the
  // application style. A deleted window is skipped through the QPointer.
  if (window_ != nullptr) window_->setStyleSheet(active ? SkinStyleSheet() : QString());
}

}  // namespace pixdoc
