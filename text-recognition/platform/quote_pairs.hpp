// Quotes that Tesseract read as a straight and a curly one of a pair.
#pragma once

#include "platform/tesseract_recogniser.hpp"

namespace tovek::recognition {

// The curly quote of `word` made straight where the word is quoted by a
// straight and a curly quote of one kind (single or double), the one opening
// it and the other closing it: quotes pair alike, and Tesseract reads the
// straight opening quote of monospaced code as curly ("‘had'," for
// "'had',") and a closing one of a shell's ("…-report”" after "=\""). Each
// character keeps its box; words without quotes, or quoted alike, stay as
// they are.
void pairQuotes(ReadWord& word);

}  // namespace tovek::recognition
