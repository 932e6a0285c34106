// Arrows and strokes that Tesseract reads as a letter.
#pragma once

#include "platform/tesseract_recogniser.hpp"

namespace tovek::recognition {

// Drops from `line` the words of one letter whose box is at least 1.6 times
// as wide as it is tall: no letter is that flat (an "m", the flattest, is
// about one and a half times as wide as tall, most are taller than wide),
// but a drop-down's or expander's chevron read as "v" or "y" is, and so is
// an underline or a rule read as "a" or "p".
void dropFlatLetters(ReadLine& line);

}  // namespace tovek::recognition
