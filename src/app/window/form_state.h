// The window's place and size and the values of its settings controls,
// kept in an ini file between runs of the program. Each window has its own
// section, named after the window; keys follow the window's components in
// the order it created them. Other sections and keys of the file survive a
// rewrite.
#pragma once

#include <QObject>
#include <string>
#include <vector>

class QWidget;

namespace pixdoc {

// A component's tag: the dynamic property "tag" (0 when unset).
int TagOf(const QObject* component);
void SetTag(QObject* component, int tag);

// The state file: StateFolder() + the program's name without extension +
// ".ini" (beside the program when that folder is writable).
std::string DefaultStateFile();

// file empty: DefaultStateFile(). Components whose tag equals skipTag are
// neither written nor read. Writes left/top/width/height of the window, then
// per component: a line edit's or spin edit's text, a list's selected index,
// a check box as "1"/"0", a flat button's hint. Other kinds are left out.
// A file that cannot be written is given up silently.
void SaveFormState(QWidget& window, const std::vector<QObject*>& components,
                   const std::string& file, int skipTag);

// Sizes the window to the screen's work area (unless the window carries the
// skip tag; the saved place and size are not read), then puts the saved
// values back, each defaulting to the control's present value. A missing or
// unreadable file changes no control.
void LoadFormState(QWidget& window, const std::vector<QObject*>& components,
                   const std::string& file, int skipTag);

}  // namespace pixdoc
