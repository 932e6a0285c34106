// Lines of one row that Tesseract's layout took for columns.
#pragma once

#include <vector>

#include "platform/tesseract_recogniser.hpp"

namespace tovek::recognition {

// Joins each line of `lines` with the line that goes on its row to the right
// across a gap no wider than the taller line's median word height, when the
// two overlap down by at least half the shorter one: monospaced text set in
// rows alike ("date.min", "date.max") has the same gap in every row, which
// the layout takes for a gutter between columns, while a real gutter is
// wider than a letter is tall. The joined line keeps the place of its left
// part, its words in order across and the lower confidence.
void joinRowsCutIntoColumns(std::vector<ReadLine>& lines);

}  // namespace tovek::recognition
