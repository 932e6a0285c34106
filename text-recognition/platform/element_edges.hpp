#pragma once

#include "platform/ink_mask.hpp"
#include "platform/tesseract_recogniser.hpp"

namespace tovek::recognition {

// A dash at the start of `word` dropped where its box is taller than wide and
// `picture` holds no flat stroke in it: the edge of a chip or a button before
// its label is read as one ("—needs-review", "—-v11.4.2"), while a real
// leading dash ("-4", "--fixup") is a stroke wider than tall. A lone dash or a
// word without boxes of its characters stays as it is.
void dropEdgeDash(ReadWord& word, const GreyPicture& picture);

}  // namespace tovek::recognition
