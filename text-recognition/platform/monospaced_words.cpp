#include "platform/monospaced_words.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "platform/number_dots.hpp"
#include "platform/word_gaps.hpp"

namespace tovek::recognition {

namespace {

// A line shows at least this many characters before its grid is trusted:
// a few letters of a proportional font can fall on one by chance.
constexpr std::size_t kLeastCharacters = 8;

// Three quarters of the characters' middles lie within kTypicalOffGrid of a
// cell of the grid fitted to the whole line, and all within kMostOffGrid: a
// monospaced glyph's ink sits about the middle of its cell, give or take a
// pixel, but for a few that lean to one side ("r", quotes), while a
// proportional font's narrow and wide letters drift off any grid.
constexpr double kTypicalOffGrid = 0.07;
constexpr double kMostOffGrid = 0.25;

// A cell is at least this share of the line's height: narrower steps are
// characters Tesseract boxed more than once.
constexpr double kLeastCellPerHeight = 0.3;

// An underscore is no thicker than this share of the words' height, nor
// higher up than their middle, and goes across this share of the gap.
constexpr double kMostUnderscorePerHeight = 0.2;
constexpr double kLeastUnderscoreAcross = 0.6;

// Words further apart than this many times the line's median word height
// are in columns of their own: a docs sidebar read with a code block beside
// it. No line of code has a space that wide but to align its columns.
constexpr double kColumnGap = 2;

double middleOf(const ReadWord::Symbol& symbol) { return 0.5 * (symbol.left + symbol.right); }

// The grid of a line's characters: the width of a cell and the cell of
// each character of each word, counted from the first.
struct Grid {
  double cell;
  std::vector<std::vector<int>> cells;
};

// The grid of `line`, when all its characters lie on one.
std::optional<Grid> gridOf(const ReadLine& line) {
  std::vector<double> middles, steps;
  for (const ReadWord& word : line.words) {
    if (word.symbols.empty()) return std::nullopt;
    for (std::size_t i = 0; i < word.symbols.size(); ++i) {
      middles.push_back(middleOf(word.symbols[i]));
      if (i > 0) steps.push_back(middles.back() - middles[middles.size() - 2]);
    }
  }
  if (middles.size() < kLeastCharacters || steps.empty()) return std::nullopt;
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  const double guess = steps[steps.size() / 2];
  int top = line.words.front().top, bottom = line.words.front().bottom;
  for (const ReadWord& word : line.words) {
    top = std::min(top, word.top);
    bottom = std::max(bottom, word.bottom);
  }
  const double leastCell = std::max(1.0, kLeastCellPerHeight * (bottom - top));
  if (guess < leastCell) return std::nullopt;
  // Each character a whole number of cells after the one before, by the
  // guess; then the least-squares grid through them all.
  std::vector<int> cells{0};
  for (std::size_t i = 1; i < middles.size(); ++i) {
    const auto step = static_cast<int>(std::lround((middles[i] - middles[i - 1]) / guess));
    cells.push_back(cells.back() + std::max(1, step));
  }
  const auto n = static_cast<double>(cells.size());
  double meanCell = 0, meanMiddle = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    meanCell += cells[i] / n;
    meanMiddle += middles[i] / n;
  }
  double covariance = 0, variance = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    covariance += (cells[i] - meanCell) * (middles[i] - meanMiddle);
    variance += (cells[i] - meanCell) * (cells[i] - meanCell);
  }
  if (variance <= 0) return std::nullopt;
  const double cell = covariance / variance;
  // Characters out of order across the line fit no grid.
  if (cell < leastCell) return std::nullopt;
  std::vector<double> offs;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    offs.push_back(std::abs(middles[i] - (meanMiddle + (cells[i] - meanCell) * cell)) / cell);
  }
  const auto typical = offs.begin() + static_cast<std::ptrdiff_t>(3 * offs.size() / 4);
  std::nth_element(offs.begin(), typical, offs.end());
  if (*typical > kTypicalOffGrid || *std::max_element(offs.begin(), offs.end()) > kMostOffGrid) {
    return std::nullopt;
  }
  Grid grid{.cell = cell};
  std::size_t next = 0;
  for (const ReadWord& word : line.words) {
    const auto first = cells.begin() + static_cast<std::ptrdiff_t>(next);
    grid.cells.emplace_back(first, first + static_cast<std::ptrdiff_t>(word.symbols.size()));
    next += word.symbols.size();
  }
  return grid;
}

// The rows of the ink between `left` and `right` in `picture`, when all of it
// is a low, flat stroke across the gap that ends within a `cell` of it: an
// underline goes on under the words.
std::optional<std::pair<int, int>> underscoreBetween(const ReadWord& left, const ReadWord& right,
                                                     double cell, const GreyPicture& picture) {
  const int top = std::min(left.top, right.top), bottom = std::max(left.bottom, right.bottom);
  const int height = bottom - top;
  const int from = std::max(0, left.right), to = std::min(picture.width, right.left);
  if (to <= from) return std::nullopt;
  auto rowAt = [&picture](int y) { return picture.pixels.data() + static_cast<std::size_t>(y) * picture.width; };
  const int lowest =
      std::min(picture.height, bottom + static_cast<int>(kMostUnderscorePerHeight * height) + 1);
  int inkRows = 0, firstInk = -1, widest = 0, widestRow = 0;
  for (int y = std::max(0, top); y < lowest; ++y) {
    const int across = static_cast<int>(std::count_if(rowAt(y) + from, rowAt(y) + to, isInk));
    if (across == 0) continue;
    if (firstInk < 0) firstInk = y;
    ++inkRows;
    if (across > widest) {
      widest = across;
      widestRow = y;
    }
  }
  // An underscore's rows end above the next line's letters; ink going on
  // down from the first row of ink is the top of a letter there ("T" under
  // a space).
  auto inkAcross = [&](int y) { return std::any_of(rowAt(y) + from, rowAt(y) + to, isInk); };
  const double thickest = std::max(2.0, kMostUnderscorePerHeight * height);
  int below = firstInk + 1;
  while (firstInk >= 0 && below < picture.height && below - firstInk <= thickest && inkAcross(below)) {
    ++below;
  }
  if (firstInk < 0 || below - firstInk > thickest || 2 * (firstInk - top) < height ||
      inkRows > thickest || widest < kLeastUnderscoreAcross * (to - from)) {
    return std::nullopt;
  }
  const std::uint8_t* row = rowAt(widestRow);
  int start = (from + to) / 2, end = start;
  while (start > 0 && isInk(row[start - 1])) --start;
  while (end < picture.width && isInk(row[end])) ++end;
  if (end - start > to - from + cell) return std::nullopt;
  return std::pair{firstInk, below};
}

// `right` put after `left`: a word of both, which neither was alone.
void append(ReadWord& left, const ReadWord& right) {
  left.leftover = false;
  const std::size_t offset = left.text.size();
  left.text += right.text;
  for (ReadWord::Symbol symbol : right.symbols) {
    symbol.end += offset;
    left.symbols.push_back(symbol);
  }
  left.left = std::min(left.left, right.left);
  left.top = std::min(left.top, right.top);
  left.right = std::max(left.right, right.right);
  left.bottom = std::max(left.bottom, right.bottom);
}

// The words of `line` cut where two of their characters lie more than a
// cell apart on `grid` with no ink between them in `picture`, and `grid`
// cut alike: an empty cell is a space, which Tesseract misses between
// narrow signs of code ("a=" for "a =", "2a" for "2 a").
void cutAtEmptyCells(ReadLine& line, Grid& grid, const GreyPicture& picture) {
  auto inkBetween = [&picture](const ReadWord::Symbol& a, const ReadWord::Symbol& b, const ReadWord& word) {
    for (int y = std::max(0, word.top); y < std::min(picture.height, word.bottom); ++y) {
      const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
      if (std::any_of(row + std::max(0, a.right), row + std::min(picture.width, b.left), isInk)) {
        return true;
      }
    }
    return false;
  };
  std::vector<ReadWord> words;
  std::vector<std::vector<int>> cells;
  for (std::size_t i = 0; i < line.words.size(); ++i) {
    ReadWord word = std::move(line.words[i]);
    std::vector<int> wordCells = std::move(grid.cells[i]);
    for (std::size_t j = 1; j < word.symbols.size(); ++j) {
      const ReadWord::Symbol &before = word.symbols[j - 1], &after = word.symbols[j];
      if (wordCells[j] - wordCells[j - 1] < 2 || after.left <= before.right ||
          inkBetween(before, after, word)) {
        continue;
      }
      auto [left, right] = cutWord(word, j, before.right, after.left, picture);
      words.push_back(std::move(left));
      cells.emplace_back(wordCells.begin(), wordCells.begin() + static_cast<std::ptrdiff_t>(j));
      wordCells.erase(wordCells.begin(), wordCells.begin() + static_cast<std::ptrdiff_t>(j));
      word = std::move(right);
      j = 0;
    }
    words.push_back(std::move(word));
    cells.push_back(std::move(wordCells));
  }
  line.words = std::move(words);
  grid.cells = std::move(cells);
}

// The words of `line` in neighbouring cells of `grid` joined, and those one
// cell apart across an underscore.
void joinOnGrid(ReadLine& line, Grid grid, const GreyPicture& picture) {
  cutAtEmptyCells(line, grid, picture);
  std::vector<ReadWord> words;
  for (std::size_t i = 0; i < line.words.size(); ++i) {
    ReadWord& word = line.words[i];
    const int apart = i == 0 ? 0 : grid.cells[i].front() - grid.cells[i - 1].back();
    if (apart == 1) {
      append(words.back(), word);
      continue;
    }
    if (apart == 2) {
      ReadWord& last = words.back();
      if (const auto rows = underscoreBetween(last, word, grid.cell, picture)) {
        append(last, ReadWord{.text = "_", .left = last.right, .top = rows->first, .right = word.left,
                              .bottom = rows->second,
                              .symbols = {{1, last.right, rows->first, word.left, rows->second}}});
        append(last, word);
        continue;
      }
      if (const auto colon = colonInk(picture, last.right, std::min(last.top, word.top), word.left,
                                      std::max(last.bottom, word.bottom))) {
        append(last, ReadWord{.text = ":", .left = colon->left, .top = colon->top, .right = colon->right,
                              .bottom = colon->bottom,
                              .symbols = {{1, colon->left, colon->top, colon->right, colon->bottom}}});
        append(last, word);
        continue;
      }
    }
    words.push_back(std::move(word));
  }
  line.words = std::move(words);
}

// `line` cut where a gap wider than kColumnGap of its median word heights
// parts two words: columns the layout read as one line.
std::vector<ReadLine> columnsOf(const ReadLine& line) {
  std::vector<int> heights;
  for (const ReadWord& word : line.words) heights.push_back(word.bottom - word.top);
  const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
  std::nth_element(heights.begin(), middle, heights.end());
  const double widest = kColumnGap * *middle;
  std::vector<ReadLine> columns;
  for (std::size_t i = 0; i < line.words.size(); ++i) {
    if (i == 0 || line.words[i].left - line.words[i - 1].right > widest) {
      columns.push_back(ReadLine{.confidence = line.confidence});
    }
    columns.back().words.push_back(line.words[i]);
  }
  return columns;
}

}  // namespace

void joinMonospacedWords(ReadLine& line, const GreyPicture& picture) {
  if (line.words.empty()) return;
  if (std::optional<Grid> grid = gridOf(line)) {
    joinOnGrid(line, std::move(*grid), picture);
    return;
  }
  std::vector<ReadLine> columns = columnsOf(line);
  if (columns.size() < 2) return;
  line.words.clear();
  for (ReadLine& column : columns) {
    if (std::optional<Grid> grid = gridOf(column)) joinOnGrid(column, std::move(*grid), picture);
    std::move(column.words.begin(), column.words.end(), std::back_inserter(line.words));
  }
}

}  // namespace tovek::recognition
