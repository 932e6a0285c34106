// The dots of numbers that Tesseract left out or read as commas.
#pragma once

#include "platform/tesseract_recogniser.hpp"

namespace tovek::recognition {

// A word of digits, dots and commas whose ink in `picture` (the picture
// read) is digits and dots alone, each a piece of ink of its own (a digit
// as tall as the word, a dot a small speck on its baseline), spelt as its ink
// is: Tesseract reads a section number or version set tight ("4.8.3.1.") as
// "48.3.1." or "4.8.4,". The digits keep the order read; each character's
// box is its ink. Words whose ink holds another shape (a comma's tail, a
// digit in pieces) or other digits than read stay as they are.
void readNumberDots(ReadWord& word, const GreyPicture& picture);

}  // namespace tovek::recognition
