// Hyphens that Tesseract left out between letters.
#pragma once

#include "platform/tesseract_recogniser.hpp"
#include "platform/vips_image.hpp"

namespace tovek::recognition {

// Puts a hyphen into `word`, read without one, where a piece of its ink in
// `picture` (the picture read) is a hyphen's and stands between two of its
// letters or digits as read: a flat stroke, at least 1.5 times as wide as
// it is thick and 0.3 of the x-height wide, no wider than the x-height,
// across the middle of the x-height, alone in its columns. A small faint
// hyphen in coloured text ("ci-failure" in a chip) comes out of the ground
// as a few grey pixels, which Tesseract passes over. Words without boxes of
// their characters stay as they are.
void readMissedHyphens(ReadWord& word, const GreyPicture& picture);

}  // namespace tovek::recognition
