// File names as text a reader can see. Names on the disk are bytes: archives
// copied from Windows often name their images in the code page of a Chinese
// system (GBK, of which GB18030 is the whole), and those names are not
// UTF-8. Where a name must become text (a PDF's bookmark), it is read as
// UTF-8 when it is that, else as GB18030 when it is that, else shown with
// the bytes that are no text escaped as the logs show them.
#pragma once

#include <string>
#include <string_view>

namespace pixdoc {

// The name as UTF-8 text: unchanged when it is UTF-8; decoded from GB18030
// when it is well-formed GB18030; else EscapeLogText's form ("\xD6" for a
// stray byte).
[[nodiscard]] std::string NameAsText(std::string_view name);

}  // namespace pixdoc
