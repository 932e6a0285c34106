// Words that Tesseract ended short of their ink.
#pragma once

#include <optional>

#include "platform/tesseract_recogniser.hpp"
#include "platform/vips_image.hpp"

namespace tovek::recognition {

// The column after the last ink of a run that goes on from `word`'s right
// end, left unread in `rest` (the picture read with the words read blanked
// out): its first ink within `letterGap` columns of the word's end, each
// ink column after within `letterGap` of the one before, in the word's
// rows; none without a run of at least two columns of ink. Tesseract cuts
// a word of a monospaced font short where its signs run on, dropping what
// follows ("09" of "09:15:11,204", "-rw-r" of "-rw-r--r--").
std::optional<int> unreadInkAfter(const ReadWord& word, const GreyPicture& rest, int letterGap);

}  // namespace tovek::recognition
