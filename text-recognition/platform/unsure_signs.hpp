// Icons and elements' edges that Tesseract reads as signs and doubts.
#pragma once

#include "platform/tesseract_recogniser.hpp"

namespace tovek::recognition {

// Drops from `line` the words without a letter or digit that Tesseract read
// with a confidence under 30: a check box's or radio button's indicator
// ("@", "®", "©"), a frame's side ("|", "]["), a separator's rule ("———")
// or an icon, which it reads as the signs they look most like and doubts.
// Signs of text (">>>", "=", "->", a shell's "|") it reads with more
// confidence than that, all but a few. A sign cut off a word of letters
// (an indicator read with its label) has no confidence of its own and stays,
// as does a word whose ink settled its reading (readDotRows).
void dropUnsureSigns(ReadLine& line);

}  // namespace tovek::recognition
