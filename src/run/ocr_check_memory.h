// A passed OCR environment check, remembered across processes: a run that
// finds the same helper and the same model files as a run before it that
// passed does not check again. What the check depends on is its key: the
// helper file's SHA-256, the check's language, and the size and SHA-256 of
// that language's model file, of the run's language's model and of the
// vertical models the check also asks for; any change of them (a new helper, a model replaced or removed,
// another model folder) checks again, whatever times the files are given. The key is kept in one small file of the deployment folder,
// written whole under a temporary name and renamed into place.
#pragma once

#include <optional>
#include <string>

namespace pixdoc {

// The file a passed check is remembered in, inside `folder` (ends with "/").
[[nodiscard]] std::string OcrCheckMemoryFile(const std::string& folder);

// The key of the check with the helper file `helperFile` for a run in the
// language of row `languageCode`, whose model the check also reads; none
// when the helper or a model cannot be read (such a check is never
// remembered).
[[nodiscard]] std::optional<std::string> OcrCheckKey(const std::string& helperFile,
                                                     int languageCode = 0);

// Whether the file in `folder` holds exactly `key`. An entry that is no
// regular file, a larger file or one that cannot be read remembers nothing.
[[nodiscard]] bool OcrCheckRemembered(const std::string& folder, const std::string& key);

// Remembers `key` in `folder`; a failure to write only means the next run
// checks again.
void RememberOcrCheck(const std::string& folder, const std::string& key);

}  // namespace pixdoc
