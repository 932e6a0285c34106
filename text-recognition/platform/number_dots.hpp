// Dots that Tesseract left out of numbers, or read as commas or letters.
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

// A word whose ink in `picture` is a row of two or more dots alone, spelt as
// that many full stops: pieces of ink of about one size, about square, side
// by side on one line, none larger than half `glyphHeight` (the picture's
// typical glyph, in its own pixels) nor smaller than a fifth of it. Tesseract
// reads the bold prompt "..." of Python's examples as a word ("wee", "aes")
// and `ls -a`'s ".." as "+." or "-.". Each character's box is its ink.
void readDotRows(ReadWord& word, const GreyPicture& picture, double glyphHeight);

}  // namespace tovek::recognition
