// Path text operations. None of these touches the disk except ProgramFolder
// and StateFolder.
// Paths are POSIX: "/" is the separator; "\" is an ordinary character.
// Folder paths handed between subsystems end with "/".
#pragma once

#include <string>
#include <string_view>

namespace pixdoc {

// Folder of the running executable, ending with "/".
std::string ProgramFolder();

// The folder for the state file, the log files and the temporary folder:
// ProgramFolder() when this process may write there, else
// $XDG_STATE_HOME/qhsoft/ (default ~/.local/state/qhsoft/). Ends with "/";
// not created here (EnsureFolder does that).
std::string StateFolder();

// Everything up to and including the last "/", with "/" appended when it does
// not end with one; empty when the path has no "/".
std::string FolderOf(std::string_view path);

// The part after the last "/", leading and trailing blanks removed; without
// extension: the part before its last "." (the whole part when it has none).
std::string FileNameOf(std::string_view path, bool withExtension);

// Of that same last part, lower-cased (A-Z only): from its last "." to the
// end, without the "." unless withDot; empty when there is no ".".
std::string ExtensionOf(std::string_view path, bool withDot);

// Replaces the first (or every) occurrence of oldText; ignoreCase compares
// A-Z letters without regard to case. An empty oldText changes nothing.
std::string ReplaceText(std::string_view text, std::string_view oldText,
                        std::string_view newText, bool all, bool ignoreCase);

// Trims blanks; leading/trailing add or drop the separator at either end;
// a result of "/" alone becomes empty.
std::string NormalizeFolder(std::string_view path, bool leading, bool trailing);

// As NormalizeFolder but never touches the start, so "//server/share" keeps
// both leading separators.
std::string NormalizeUncFolder(std::string_view path, bool trailing);

// ASCII-only helpers shared by the path and mask code.
std::string LowerAscii(std::string_view text);
std::string TrimBlanks(std::string_view text);  // removes codes 0..32 at both ends

}  // namespace pixdoc
