// Words that Tesseract cut apart at punctuation put together again, and words
// it ran together cut apart.
#pragma once

#include <utility>

#include "platform/tesseract_recogniser.hpp"

namespace tovek::recognition {

// Joins neighbours of `line` that meet at punctuation (".", "_", "-", "/",
// "~", ":") across a gap far narrower than the line's usual space: less than
// half the gap that three quarters of its gaps are no wider than, and less
// than 0.4 of its median word height. Tesseract takes the side bearing of a full stop or the cell of an
// underscore or hyphen in code for a space ("date. today()", "parse _day",
// "- - fixup"). Hyphens read as words of their own each join each other and
// the word after them across up to a usual space: a monospaced option in
// proportional text ("- - onto") has them as far apart as the text's spaces.
// Lines of fewer than three words have no usual space to go by and stay as
// they are. An underscore read alone in a box taller than the line's median
// word is the edge of an element, two chips' round ends read between their
// labels, and is dropped.
void joinCloseWords(ReadLine& line);

// Cuts the words of `line` where a gap free of ink in `picture` (the
// picture read) parts two of their letters or digits, other than two digits,
// or a letter or digit from the signs alone before it that end in no
// joining mark (a check box's indicator read with its label, "@checkbutton",
// but not an option's "-s"), or a letter or digit from
// the signs alone after it (a breadcrumb's separator, "Python»"), or two
// signs of a word of signs alone that are neither one sign repeated nor an
// empty pair of brackets (a button's frame and the separator beside it,
// "]|"), as widely as a space: 0.3 of the line's median word height and three
// times both the word's other gaps' (but for a word of signs alone) and the
// line's median gap between letters (a monospaced font's are wide throughout), two and a
// half after signs alone before a letter or digit (a channel's "#" set as an
// icon, "#random") and between a letter and a digit (a chip's count after its
// label, "eyes2"). Tesseract leaves out the spaces of small text set tight
// ("Startareview", "12unread"). Words without boxes of their characters
// stay as they are.
void splitRunTogetherWords(ReadLine& line, const GreyPicture& picture);

// `word` cut at the columns [gapLeft, gapRight) of `picture` free of ink,
// after its first `count` characters: both parts' boxes on their ink.
std::pair<ReadWord, ReadWord> cutWord(const ReadWord& word, std::size_t count, int gapLeft, int gapRight,
                                      const GreyPicture& picture);

}  // namespace tovek::recognition
