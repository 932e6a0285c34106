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

// Tesseract's boxes of neighbouring characters overlap by no more than this
// many pixels but where it lost their places.
constexpr int kMostOverlap = 1;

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
  // The middle of cell 0, and whether the characters astray were set aside
  // and counted from their words.
  double origin = 0;
  bool astrayCounted = false;
};

// Whether Tesseract's box of character `i` of `word` overlaps a neighbour's
// by more than kMostOverlap.
bool overlapped(const ReadWord& word, std::size_t i) {
  const std::vector<ReadWord::Symbol>& symbols = word.symbols;
  return (i > 0 && symbols[i - 1].right - symbols[i].left > kMostOverlap) ||
         (i + 1 < symbols.size() && symbols[i].right - symbols[i + 1].left > kMostOverlap);
}

// Whether character `i` of `word` and all after it are boxed in boxes that
// overlap: Tesseract boxes the last characters of some words of code so,
// astray from their ink ("weekday()" with its "d", "a" and "y" a cell wide
// each and a cell and a half to the left), and their middles lie off the grid.
bool astray(const ReadWord& word, std::size_t i) {
  for (std::size_t j = i; j < word.symbols.size(); ++j) {
    if (!overlapped(word, j)) return false;
  }
  return true;
}

// A character on the grid: its word, its place in the line, and its middle.
struct Placed {
  std::size_t word, order;
  double middle;
};

// The cells of the characters of `word`, those of its first ones, on the
// grid, given (`placed`): the rest are astray and stand in the cells after
// them, a word's characters in neighbouring cells; with none on the grid,
// from the cell whose width holds the word's left edge (`cellAt`, the
// fractional cell of a column).
template <typename CellAt>
std::vector<int> wordCells(const ReadWord& word, std::vector<int> placed, CellAt cellAt) {
  if (placed.empty()) placed.push_back(static_cast<int>(std::floor(cellAt(word.left) + 0.5)));
  while (placed.size() < word.symbols.size()) placed.push_back(placed.back() + 1);
  return placed;
}

// The grid of `line`, when all its characters lie on one, or, with
// `asideAstray`, all but those astray.
std::optional<Grid> fitGrid(const ReadLine& line, bool asideAstray) {
  std::vector<Placed> placed;
  std::vector<double> steps;
  std::size_t order = 0;
  for (std::size_t w = 0; w < line.words.size(); ++w) {
    const ReadWord& word = line.words[w];
    if (word.symbols.empty()) return std::nullopt;
    for (std::size_t i = 0; i < word.symbols.size(); ++i, ++order) {
      if (asideAstray && astray(word, i)) continue;
      const double middle = middleOf(word.symbols[i]);
      if (!placed.empty() && placed.back().order + 1 == order) steps.push_back(middle - placed.back().middle);
      placed.push_back({w, order, middle});
    }
  }
  if (placed.size() < kLeastCharacters || steps.empty()) return std::nullopt;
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
  for (std::size_t i = 1; i < placed.size(); ++i) {
    const auto step = static_cast<int>(std::lround((placed[i].middle - placed[i - 1].middle) / guess));
    cells.push_back(cells.back() + std::max(1, step));
  }
  const auto n = static_cast<double>(cells.size());
  double meanCell = 0, meanMiddle = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    meanCell += cells[i] / n;
    meanMiddle += placed[i].middle / n;
  }
  double covariance = 0, variance = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    covariance += (cells[i] - meanCell) * (placed[i].middle - meanMiddle);
    variance += (cells[i] - meanCell) * (cells[i] - meanCell);
  }
  if (variance <= 0) return std::nullopt;
  const double cell = covariance / variance;
  // Characters out of order across the line fit no grid.
  if (cell < leastCell) return std::nullopt;
  std::vector<double> offs;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    offs.push_back(std::abs(placed[i].middle - (meanMiddle + (cells[i] - meanCell) * cell)) / cell);
  }
  const auto typical = offs.begin() + static_cast<std::ptrdiff_t>(3 * offs.size() / 4);
  std::nth_element(offs.begin(), typical, offs.end());
  if (*typical > kTypicalOffGrid || *std::max_element(offs.begin(), offs.end()) > kMostOffGrid) {
    return std::nullopt;
  }
  auto cellAt = [&](double x) { return meanCell + (x - meanMiddle) / cell; };
  Grid grid{.cell = cell, .origin = meanMiddle - meanCell * cell, .astrayCounted = asideAstray};
  std::size_t next = 0;
  for (std::size_t w = 0; w < line.words.size(); ++w) {
    std::vector<int> own;
    for (; next < placed.size() && placed[next].word == w; ++next) own.push_back(cells[next]);
    grid.cells.push_back(wordCells(line.words[w], std::move(own), cellAt));
  }
  return grid;
}

// The grid of `line`, when all its characters lie on one, or all but those
// astray, which then take their places from their words.
std::optional<Grid> gridOf(const ReadLine& line) {
  if (std::optional<Grid> grid = fitGrid(line, false)) return grid;
  const bool anyAstray = std::any_of(line.words.begin(), line.words.end(), [](const ReadWord& word) {
    return !word.symbols.empty() && astray(word, word.symbols.size() - 1);
  });
  return anyAstray ? fitGrid(line, true) : std::nullopt;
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

// Whether the columns of `picture` from the middle of the cell before
// `leftCell` of `grid` to the middle of the one after `rightCell`, in the
// rows that the words `left` and `right` share, hold a cell's width free of
// ink: a space. Characters astray counted from their words are as many as
// Tesseract read, which can be one too many ("atlaesS" for "atlas$"), and a
// word astray throughout starts where its first box strays to: either can
// put two words a space apart in neighbouring cells. Neighbouring
// characters leave less than a cell between their inks, however narrow.
bool spaceBetween(std::pair<int, int> left, std::pair<int, int> right, int leftCell, int rightCell,
                  const Grid& grid, const GreyPicture& picture) {
  const int from = std::max(0, static_cast<int>(std::lround(grid.origin + (leftCell - 1) * grid.cell)));
  const int to = std::min(picture.width, static_cast<int>(std::lround(grid.origin + (rightCell + 1) * grid.cell)));
  const int top = std::max({0, left.first, right.first});
  const int bottom = std::min({picture.height, left.second, right.second});
  auto inkAt = [&picture](int x, int y) {
    return isInk(picture.pixels[static_cast<std::size_t>(y) * picture.width + x]);
  };
  int free = 0;
  for (int x = from; x < to; ++x) {
    bool ink = false;
    for (int y = top; y < bottom && !ink; ++y) ink = inkAt(x, y);
    free = ink ? 0 : free + 1;
    if (free >= grid.cell) return true;
  }
  return false;
}

// The words of `line` in neighbouring cells of `grid` joined, and those one
// cell apart across an underscore.
void joinOnGrid(ReadLine& line, Grid grid, const GreyPicture& picture) {
  cutAtEmptyCells(line, grid, picture);
  // Of each word, its rows and whether its first and last cells were counted.
  std::vector<std::pair<int, int>> wordRows;
  std::vector<std::pair<bool, bool>> counted;
  for (const ReadWord& word : line.words) {
    wordRows.emplace_back(word.top, word.bottom);
    counted.emplace_back(grid.astrayCounted && astray(word, 0),
                         grid.astrayCounted && astray(word, word.symbols.size() - 1));
  }
  std::vector<ReadWord> words;
  for (std::size_t i = 0; i < line.words.size(); ++i) {
    ReadWord& word = line.words[i];
    const int apart = i == 0 ? 0 : grid.cells[i].front() - grid.cells[i - 1].back();
    const bool spaced = apart == 1 && (counted[i - 1].second || counted[i].first) &&
                        spaceBetween(wordRows[i - 1], wordRows[i], grid.cells[i - 1].back(),
                                     grid.cells[i].front(), grid, picture);
    if (apart == 1 && !spaced) {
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
  const double widest = kColumnGap * median(std::move(heights));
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

bool monospaced(const ReadLine& line) { return gridOf(line).has_value(); }

}  // namespace tovek::recognition
