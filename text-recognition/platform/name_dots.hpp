// Full stops of dotted names that Tesseract read as other signs.
#pragma once

#include "platform/tesseract_recogniser.hpp"
#include "platform/vips_image.hpp"

namespace tovek::recognition {

// Each sign of `word` before a letter or digit, after one or opening the
// word (a hyphen there excepted: an option's), whose ink in `picture`
// (the picture read) is a dot alone, made a full stop: one piece of ink,
// about square (its sides at most a pixel apart), no larger across or down
// than kMostDotShare of the word's ink height, and its foot on the word's
// baseline (the median foot of its pieces of ink) within kDotFoot of that
// height. Tesseract reads the full stop of a name in code on a dark ground
// as a hyphen or a guillemet ("date-year", "date«min"), and the dot opening
// a hidden file's name in a terminal as a guillemet or an equals sign
// ("«cache", "=cache"); a hyphen is a bar across the middle of the letters,
// no dot on their baseline. Full stops, commas, colons, semicolons and
// underscores stay as they are, and so do words without boxes of their
// characters.
void readNameDots(ReadWord& word, const GreyPicture& picture);

}  // namespace tovek::recognition
