// User messages. The front end installs a sink (the window shows a modal box
// with the caption "提示"; the command line prints); the default writes to
// standard error.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pixdoc {

using MessageSink = std::function<int(const std::string& text, const std::string& caption)>;

// Installs the process-wide sink; an empty function restores the default.
void SetMessageSink(MessageSink sink);

// Caption defaults to "提示". Returns the button pressed (1 = OK).
int ShowMessageBox(std::string_view text, std::string_view caption = {});

}  // namespace pixdoc
