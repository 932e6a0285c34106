// Zeros that Tesseract read as the circled signs of proportional text.
#pragma once

#include "platform/tesseract_recogniser.hpp"

namespace tovek::recognition {

// Each "©" or "®" of `word` whose box is clearly taller than wide, the shape
// of a digit, each "O" whose box in `picture` (the picture read) holds a
// ring with a dot or slash inside, and each "@" of a digit's shape whose box
// holds a ring and a dot apart from it in its middle, made a "0". A
// monospaced zero with a dot or slash in it (DejaVu Sans Mono's, the default
// of terminals and editors) is read as one of those signs, which are as wide
// as they are tall, or as the letter, whose counter is empty, or as an "@",
// whose bowl is one stroke with its ring. Characters' boxes and the word's box
// stay as they are; words without boxes of their characters stay as they
// are.
void readRoundZeros(ReadWord& word, const GreyPicture& picture);

}  // namespace tovek::recognition
