#include "platform/line_rereads.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "platform/monospaced_words.hpp"
#include "platform/unread_ends.hpp"

namespace tovek::recognition {

namespace {

// Words read are blanked this many pixels beyond their boxes before the
// rest is looked at again.
constexpr int kReadMargin = 3;

// Ink unread within this share of a monospaced line's median word height of
// a word's end, or of the ink before it, runs on from the word: its signs
// leave gaps of up to about half a cell in their side bearings, a space
// more than a cell, and a cell is about as wide as the words are tall.
constexpr double kCutShortGap = 0.7;

// Whether a word of `lines` with `word`'s text overlaps it.
bool readAs(const std::vector<ReadLine>& lines, const ReadWord& word) {
  return std::any_of(lines.begin(), lines.end(), [&word](const ReadLine& line) {
    return std::any_of(line.words.begin(), line.words.end(), [&word](const ReadWord& read) {
      return read.text == word.text && read.left < word.right && word.left < read.right && read.top < word.bottom &&
             word.top < read.bottom;
    });
  });
}

// A line's median word height, and its rows: a quarter of that height
// more either way for marks beyond its letters (a comma's tail), but not
// its tallest boxes, often an element's edge.
struct LineRows {
  int height, top, bottom;
};

LineRows rowsOf(const ReadLine& line) {
  std::vector<int> heights, tops, bottoms;
  for (const ReadWord& word : line.words) {
    heights.push_back(word.bottom - word.top);
    tops.push_back(word.top);
    bottoms.push_back(word.bottom);
  }
  const int height = median(heights);
  return {height, median(tops) - height / 4, median(bottoms) + height / 4};
}

// `word` in the coordinates of the rest.
ReadWord inRest(const ReadWord& word, const RowsRead& rows) {
  ReadWord moved = word;
  moved.top -= rows.top;
  moved.bottom -= rows.top;
  return moved;
}

// The rows to read `word` of a line with `lineRows` again in: the line's
// and the word's, within those read.
std::pair<int, int> rowsAround(const ReadWord& word, const LineRows& lineRows, const RowsRead& rows) {
  return {std::max({0, rows.top, std::min(lineRows.top, word.top)}),
          std::min({rows.picture.height, rows.bottom, std::max(lineRows.bottom, word.bottom)})};
}

}  // namespace

RowsRead rowsRead(const GreyPicture& picture, int top, int bottom) {
  return {.picture = picture,
          .top = top,
          .bottom = bottom,
          .rest = {.width = picture.width,
                   .height = bottom - top,
                   .pixels = std::vector<std::uint8_t>(
                       picture.pixels.begin() + static_cast<std::ptrdiff_t>(top) * picture.width,
                       picture.pixels.begin() + static_cast<std::ptrdiff_t>(bottom) * picture.width)}};
}

void blankRead(const ReadWord& word, RowsRead& rows) {
  GreyPicture& rest = rows.rest;
  const int top = std::max(0, word.top - rows.top - kReadMargin);
  const int bottom = std::min(rest.height, word.bottom - rows.top + kReadMargin);
  const int left = std::max(0, word.left - kReadMargin);
  const int right = std::min(rest.width, word.right + kReadMargin);
  for (int y = top; y < bottom; ++y) {
    std::fill_n(rest.pixels.data() + static_cast<std::size_t>(y) * rest.width + left, std::max(0, right - left),
                std::uint8_t{255});
  }
}

void readCutShortWords(std::vector<ReadLine>& lines, RowsRead& rows, const ReadAlone& readAlone) {
  for (ReadLine& line : lines) {
    if (line.words.empty() || !monospaced(line)) continue;
    const LineRows lineRows = rowsOf(line);
    const int letterGap = static_cast<int>(kCutShortGap * lineRows.height);
    for (ReadWord& word : line.words) {
      const std::optional<int> end = unreadInkAfter(inRest(word, rows), rows.rest, letterGap);
      if (!end) continue;
      const auto [top, bottom] = rowsAround(word, lineRows, rows);
      std::vector<ReadWord> reading = readAlone(word.left, top, *end, bottom);
      if (reading.size() != 1 || reading[0].text.size() <= word.text.size() ||
          !reading[0].text.starts_with(word.text) || reading[0].right < *end - letterGap) {
        continue;
      }
      blankRead(reading[0], rows);
      word = std::move(reading[0]);
    }
  }
}

void readLineStarts(std::vector<ReadLine>& lines, RowsRead& rows, const ReadAlone& readAlone) {
  for (ReadLine& line : lines) {
    if (line.words.empty() || !monospaced(line)) continue;
    const ReadWord& first = line.words.front();
    const std::optional<int> start = unreadInkBefore(inRest(first, rows), rows.rest);
    if (!start) continue;
    const auto [top, bottom] = rowsAround(first, rowsOf(line), rows);
    std::vector<ReadWord> reading = readAlone(*start, top, first.right, bottom);
    if (reading.size() < 2 || reading.back().text != first.text) continue;
    reading.pop_back();
    auto isUnread = [&](const ReadWord& word) { return mostlyUnread(inRest(word, rows), rows.rest); };
    const bool agrees = std::all_of(reading.begin(), reading.end(), [&](const ReadWord& word) {
      return isUnread(word) || readAs(lines, word);
    });
    if (!agrees) continue;
    // As of the second reading, only words with a letter or digit: a list's
    // bullet before a line is no word.
    std::erase_if(reading, [&](const ReadWord& word) {
      return !isUnread(word) || std::none_of(word.text.begin(), word.text.end(), alphanumeric);
    });
    for (const ReadWord& word : reading) blankRead(word, rows);
    line.words.insert(line.words.begin(), std::make_move_iterator(reading.begin()),
                      std::make_move_iterator(reading.end()));
  }
}

}  // namespace tovek::recognition
