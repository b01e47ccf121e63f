// Words as the recogniser reports them can be pieces of one written word:
// Korean words come in pieces of one to three syllables with no blank
// between them. A layout document has no field for "no blank before this
// word", and the text layer and the page text put a blank between Korean
// words (BlankBetween), so such pieces are joined into one word before they
// are written, and a search for the whole word finds it.
#pragma once

#include <vector>

#include "src/ocr/layout/layout_writer.h"

namespace pixdoc::ocr {

// Appends `word` to `words`, or joins it to the last word (text appended,
// boxes united) when the recogniser saw no blank before it, it stands in
// the same line and region, and the two would otherwise be read with a
// blank between them. Chinese and Japanese words stay apart: they join
// without a blank anyway, and each keeps its own box.
void AppendWordPiece(std::vector<RecognisedWord>& words, RecognisedWord word, bool blankBefore);

}  // namespace pixdoc::ocr
