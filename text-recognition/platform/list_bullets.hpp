// List markers that Tesseract reads as symbols of the line's text.
#pragma once

#include "platform/tesseract_recogniser.hpp"

namespace tovek::recognition {

// Drops from `line` the words of one "+", "=", "*", "-", "~" or "°" whose box
// is a square no larger than a third of the median height of the line's other
// words, or, when its ink in `picture` (the picture read) fills it, half:
// the small square or disc that marks an item of a list (a page's sidebar, a
// table of contents), which Tesseract reads as one of those. Those
// characters in text are as large as half a word's height or, for a "-",
// flat, and their strokes ink far less of their box. A marker is solid when
// its ink fills 0.7 of the box its ink spans: Tesseract's box of a marker
// blurred by JPEG takes in its light halo. A line without other words stays
// as it is.
void dropListBullets(ReadLine& line, const GreyPicture& picture);

}  // namespace tovek::recognition
