// Lines of one row that Tesseract's layout took for columns.
#pragma once

#include <vector>

#include "platform/tesseract_recogniser.hpp"
#include "platform/vips_image.hpp"

namespace tovek::recognition {

// Joins each line of `lines` with the line that goes on its row to the right
// when the two overlap down by at least half the shorter one and no run of
// columns free of ink in `picture` (the picture read) between them is wider
// than the taller line's median word height: monospaced text set in rows
// alike ("date.min", "date.max") has the same gap in every row, which the
// layout takes for a gutter between columns, and a log's times in rows alike
// are cut at a colon it leaves unread ("09" ":" "14:02,117"), while a real
// gutter is empty and wider than a letter is tall. The joined line keeps the
// place of its left part, its words in order across and the lower
// confidence.
void joinRowsCutIntoColumns(std::vector<ReadLine>& lines, const GreyPicture& picture);

}  // namespace tovek::recognition
