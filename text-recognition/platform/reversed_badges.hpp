// Badges whose fill came out as ink, turned back to dark text on light.
#pragma once

#include "platform/vips_image.hpp"

namespace tovek::recognition {

// Turns over the inside of each solid island of ink in a dark-on-light
// `picture` that holds light text: a filled pill, disc or rounded box (its
// ink and holes fill most of its box) whose holes, its text, stand at least
// half its height. A counter's or tag's badge too small for the ground test
// of groundOfRegions, or blurred by lossy compression, keeps the colour of
// the ground around it as its own ground: its fill comes out as ink, its
// text as light holes, which Tesseract reads as "@". Its light rim is
// whitened with it.
void reverseBadges(GreyPicture& picture);

}  // namespace tovek::recognition
