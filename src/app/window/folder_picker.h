// Asks the user for a folder. The classic use opens with an initial folder
// selected and cannot make folders; the new style can make a new folder and
// ignores the initial folder. Returns the folder ending with "/", or empty
// text when the user cancels.
#pragma once

#include <string>

class QWidget;

namespace pixdoc {

// owner nullptr: the active window (classic) or none (new style).
std::string PickFolder(const std::string& title, const std::string& initialFolder,
                       QWidget* owner, bool newStyle);

// The dialog's choice as a folder path: blanks trimmed, "/" appended.
std::string FolderChoiceText(const std::string& chosen);

}  // namespace pixdoc
