// Pages of text for the recognition tests, rendered with ImageMagick from an
// installed font at 12 pt and 300 dpi, black and white, Group 4 TIFF.
#pragma once

#include <string>
#include <vector>

namespace pixdoc::testing {

// Renders `lines` (one text line each) to `path`; false when ImageMagick
// failed (the test reports it).
[[nodiscard]] bool RenderPage(const std::string& path, const std::string& fontFile,
                              const std::vector<std::string>& lines);

// The words of `text` (split at blanks, punctuation dropped), or for
// Chinese and Japanese (`perCharacter`) its characters without blanks and
// punctuation, each as UTF-8.
[[nodiscard]] std::vector<std::string> TrueTokens(const std::string& text, bool perCharacter);

// The share of `truth` found in `found`, each found token used once.
[[nodiscard]] double Recall(const std::vector<std::string>& truth,
                            const std::vector<std::string>& found);

}  // namespace pixdoc::testing
