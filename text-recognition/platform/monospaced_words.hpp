// Words of a monospaced font that Tesseract cut apart where no space is.
#pragma once

#include "platform/tesseract_recogniser.hpp"
#include "platform/vips_image.hpp"

namespace tovek::recognition {

// Joins neighbours of `line` when its characters' middles lie on one grid of
// cells, as a monospaced font sets them (of at least 8 characters, three
// quarters within 0.07 of a cell, all within 0.25), with no empty cell
// between the two words: Tesseract takes the wide side bearings of a full stop, a
// hyphen or a bracket in code for a space ("date." "today()", "web-"
// "frontend"). Where one cell parts them and all it holds in `picture` (the
// picture read) is a low, flat stroke across it, that is an underscore
// Tesseract left out ("MAX" "ROWS"): the words join with one between them;
// where it is a colon (colonInk), likewise ("09" "14:02,117" in a log).
// A space is a whole empty cell, so words a space apart stay as they are,
// and a word whose characters a cell free of ink parts is cut there ("a="
// for "a ="); proportional text puts its narrow and wide letters at unequal
// steps and is never taken for cells. A line that fits no grid as a whole
// is fitted column by column, its columns parted by gaps over twice its
// median word height (a sidebar's words read on one line with code).
// A line that fits no grid with all its characters is fitted again without
// those that end a word in boxes overlapping each other, which Tesseract
// strays from their ink at the end of some words of code ("date."
// "weekday" "()"): they take the cells after their word's others, or, a
// whole word astray, from its left edge's cell; words they put in
// neighbouring cells stay apart where a cell's width free of ink parts them.
// Words without boxes of their characters stay as they are.
void joinMonospacedWords(ReadLine& line, const GreyPicture& picture);

// Whether `line`'s characters lie on one grid of cells, as for
// joinMonospacedWords, all of them or all but those astray.
bool monospaced(const ReadLine& line);

}  // namespace tovek::recognition
