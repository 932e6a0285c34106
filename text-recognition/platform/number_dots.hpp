// Dots that Tesseract left out of numbers, or read as commas or letters, and
// colons it read as other characters.
#pragma once

#include <optional>

#include "platform/ink_mask.hpp"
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
// and `ls -a`'s ".." as "+." or "-.". Each character's box is its ink, and
// the reading is sure.
void readDotRows(ReadWord& word, const GreyPicture& picture, double glyphHeight);

// A full stop at the end of `word` dropped where `picture` holds no ink from
// the character before it to half the word's height past its box, and the
// word's box ended at the character before it: the faint
// round end of a chip, lighter than ink, is read as one after its label
// ("bug.", "area/export." in JPEG). A lone full stop or a word without boxes
// of its characters stays as it is.
void dropInklessFullStop(ReadWord& word, const GreyPicture& picture);

// The box of the ink of `picture` from (left, top) to (right, bottom), when
// it is a colon alone: two dots alike, one above the other at least their
// height apart, each from 2 pixels to kMostColonDot of the box's height
// across and down.
std::optional<InkPiece> colonInk(const GreyPicture& picture, int left, int top, int right, int bottom);

// Each digit of `word` whose box in `picture` holds a colon alone
// (colonInk), made a colon: Tesseract reads the second colon of a log's time
// in a terminal's font as a digit ("14102,117"), and no digit's ink is two
// dots. Each character
// keeps its box; words without boxes of their characters stay as they are.
void readColons(ReadWord& word, const GreyPicture& picture);

}  // namespace tovek::recognition
