// Path text operations. None of these touches the disk except ProgramFolder
// and StateFolder.
// Paths are POSIX: "/" is the separator; "\" is an ordinary character.
// Folder paths handed between subsystems end with "/".
#pragma once

#include <string>
#include <string_view>

namespace pixdoc {

// Folder of the running executable, ending with "/".
[[nodiscard]] std::string ProgramFolder();

// The folder for the state file, the log files and the temporary folder:
// ProgramFolder() when this process may write there and no other user can
// (os::IsFolderSafe), else the user's private $XDG_STATE_HOME/qhsoft/
// (default ~/.local/state/qhsoft/; with no home at all, os::UserTempFolder(),
// never a fixed name that another user could make first). Ends with "/";
// not created here (EnsureStateFolder does that).
[[nodiscard]] std::string StateFolder();

// StateFolder(), made when missing; a folder other than the program's own
// is made private (0700) and refused when it belongs to another user.
// Raises "文件夹创建失败!\r\n" + folder + "," + the reason.
[[nodiscard]] std::string EnsureStateFolder();

// Everything up to and including the last "/", with "/" appended when it does
// not end with one; empty when the path has no "/".
[[nodiscard]] std::string FolderOf(std::string_view path);

// The part after the last "/", leading and trailing blanks removed; without
// extension: the part before its last "." (the whole part when it has none).
[[nodiscard]] std::string FileNameOf(std::string_view path, bool withExtension);

// Of that same last part, lower-cased (A-Z only): from its last "." to the
// end, without the "." unless withDot; empty when there is no ".".
[[nodiscard]] std::string ExtensionOf(std::string_view path, bool withDot);

struct ReplaceOptions {
  // Every occurrence; otherwise the first only.
  bool all = false;
  // Compare the letters A-Z without regard to case.
  bool ignoreCase = false;
};

// Replaces occurrences of oldText, copying the rest unchanged. An empty
// oldText changes nothing.
[[nodiscard]] std::string ReplaceText(std::string_view text, std::string_view oldText,
                                      std::string_view newText, ReplaceOptions options);

// What NormalizeFolder does with the separator at one end of a folder path.
enum class Separator { Drop, Add };

struct FolderEnds {
  Separator leading;
  Separator trailing;
};

// Trims blanks and adds or drops the separator at either end; a result of
// "/" alone becomes empty.
[[nodiscard]] std::string NormalizeFolder(std::string_view path, FolderEnds ends);

// As NormalizeFolder but never touches the start, so "//server/share" keeps
// both leading separators.
[[nodiscard]] std::string NormalizeUncFolder(std::string_view path, Separator trailing);

// ASCII-only helpers shared by the path and mask code.
[[nodiscard]] std::string LowerAscii(std::string_view text);
[[nodiscard]] std::string TrimBlanks(std::string_view text);  // removes codes 0..32 at both ends

}  // namespace pixdoc
