// Table rules, field frames and underlines taken out of the picture read.
#pragma once

#include "platform/vips_image.hpp"

namespace tovek::recognition {

// Whitens the ink of long thin straight lines in a dark-on-light picture
// whose median glyph is `glyphHeight` pixels high: runs of ink along a row
// at least 3 glyphs long, or down a column at least 2.5 glyphs long, where
// the ink across the run is no thicker than a rule (at most 2 pixels, up to
// a ninth of a glyph). Tesseract reads a rule that touches a word as part of
// it ("|apt-get") and a frame as brackets around a field. Where a stroke
// crosses a line and goes on past it on both sides (a descender through an
// underline), it stays; ink that only touches a line (a full stop on an
// underline) loses the line under it, which would make it a comma.
void eraseRuledLines(GreyPicture& picture, double glyphHeight);

}  // namespace tovek::recognition
