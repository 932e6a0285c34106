// Words that Tesseract cut apart at punctuation put together again.
#pragma once

#include "platform/tesseract_recogniser.hpp"

namespace tovek::recognition {

// Joins neighbours of `line` that meet at punctuation (".", "_", "-", "/",
// "~", ":") across a gap far narrower than the line's usual space: less than
// half the gap that three quarters of its gaps are no wider than, and less
// than 0.4 of its median word height. Tesseract takes the side bearing of a full stop or the cell of an
// underscore or hyphen in code for a space ("date. today()", "parse _day",
// "- - fixup"). Lines of fewer than three words have no usual space to go by
// and stay as they are.
void joinCloseWords(ReadLine& line);

}  // namespace tovek::recognition
