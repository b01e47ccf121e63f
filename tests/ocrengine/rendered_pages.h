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

// Renders a page set in vertical columns: each of `columns` is one column,
// its characters top to bottom, the first column at the right; `heading`
// and `caption`, when not empty, stand as horizontal lines above and below
// the columns, the heading set in `headingPoints`. Same font size and
// resolution as RenderPage.
[[nodiscard]] bool RenderVerticalPage(const std::string& path, const std::string& fontFile,
                                      const std::vector<std::string>& columns,
                                      const std::string& heading = {},
                                      const std::string& caption = {}, int headingPoints = 12);

// The words of `text` (split at blanks, punctuation dropped), or for
// Chinese and Japanese (`perCharacter`) its characters without blanks and
// punctuation, each as UTF-8.
[[nodiscard]] std::vector<std::string> TrueTokens(const std::string& text, bool perCharacter);

// The share of `truth` found in `found`, each found token used once.
[[nodiscard]] double Recall(const std::vector<std::string>& truth,
                            const std::vector<std::string>& found);

}  // namespace pixdoc::testing
