// Words of a page's reading that fell short of their ink, read again a line
// at a time.
#pragma once

#include <functional>
#include <vector>

#include "platform/tesseract_recogniser.hpp"
#include "platform/vips_image.hpp"

namespace tovek::recognition {

// Rows [top, bottom) of `picture` as read, and `rest`: those rows with every
// word read so far blanked out.
struct RowsRead {
  const GreyPicture& picture;
  int top = 0;
  int bottom = 0;
  GreyPicture rest;
};

RowsRead rowsRead(const GreyPicture& picture, int top, int bottom);

// The words of the box from (left, top) to (right, bottom) of the picture
// read as one line; boxes in pixels of the picture.
using ReadAlone = std::function<std::vector<ReadWord>(int left, int top, int right, int bottom)>;

// Blanks `word` and a margin around it in `rows.rest`.
void blankRead(const ReadWord& word, RowsRead& rows);

// Each word of a monospaced line of `lines` whose ink runs on unread in the
// rest read again on its own, as one line from its left end to the run's
// end; the reading takes the word's place when it is one word that starts
// with the word's text, goes on and covers the run, and is blanked in the
// rest. Proportional text is left alone: there, what follows a word that
// close is a word of its own ("lost —").
void readCutShortWords(std::vector<ReadLine>& lines, RowsRead& rows, const ReadAlone& readAlone);

// Each monospaced line of `lines` whose first word's rows hold ink unread
// in the rest before it read again on its own, as one line from that ink to
// the first word's end; the words of the reading over ink still unread join
// the line at its start, and are blanked in the rest, when the reading ends
// in the first word as it was read and each word between is a word of
// `lines` read so there. Those, read on a line of their own ("1" of
// "-rw-r--r-- 1 root"), stay where they are.
void readLineStarts(std::vector<ReadLine>& lines, RowsRead& rows, const ReadAlone& readAlone);

}  // namespace tovek::recognition
