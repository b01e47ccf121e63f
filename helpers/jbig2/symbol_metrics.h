// Blank margins around symbols so that a text region codes small numbers.
//
// A text region advances its cursor by the width of each symbol drawn and
// places symbols by one corner. Fitting each symbol with blank columns for
// its side bearings and blank rows down to a common depth below the line
// makes most horizontal steps the same small value and puts a whole text
// line in one strip. Blank margins draw nothing: the page is unchanged.
#pragma once

#include "helpers/jbig2/symbol_classifier.h"

namespace pixdoc::jbig2 {

// Pads cls.symbols and moves cls.instances to the padded corners.
void AddTextMargins(Classification& cls);

}  // namespace pixdoc::jbig2
