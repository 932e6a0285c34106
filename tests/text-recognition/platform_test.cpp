// The pure parts of the Linux recogniser: glyph height, enlargement, the
// split of a large picture, the boxes of a line's ranges, the ground colour,
// the picture preparation with its ruled lines taken out and its badges
// turned over, and the repairs of
// words read (gaps at punctuation, key names, zeros read as circled signs,
// list markers read as symbols, names' full stops read as other signs,
// doubtful signs, arrows read as letters,
// monospaced words cut where no space is, rows cut into columns, words cut
// short of their ink, hyphens left out).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/element_edges.hpp"
#include "platform/flat_letters.hpp"
#include "platform/ground_colour.hpp"
#include "platform/key_names.hpp"
#include "platform/list_bullets.hpp"
#include "platform/missed_hyphens.hpp"
#include "platform/reversed_badges.hpp"
#include "platform/monospaced_words.hpp"
#include "platform/name_dots.hpp"
#include "platform/number_dots.hpp"
#include "platform/quote_pairs.hpp"
#include "platform/round_zeros.hpp"
#include "platform/row_lines.hpp"
#include "platform/ruled_lines.hpp"
#include "platform/tesseract_recogniser.hpp"
#include "platform/unread_ends.hpp"
#include "platform/unsure_signs.hpp"
#include "platform/vips_image.hpp"
#include "platform/word_gaps.hpp"

namespace tovek::recognition {
namespace {

GreyPicture blank(int width, int height, std::uint8_t shade = 255) {
  return {.width = width, .height = height,
          .pixels = std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, shade)};
}

void fill(GreyPicture& picture, int x, int y, int w, int h, std::uint8_t shade) {
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) picture.pixels[static_cast<std::size_t>(row) * picture.width + col] = shade;
  }
}

std::uint8_t at(const GreyPicture& picture, int x, int y) {
  return picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
}

TEST(RuledLines, RulesAndFramesGoLettersCrossingThemStay) {
  GreyPicture picture = blank(200, 80);
  fill(picture, 10, 10, 150, 1, 90);   // a light table rule
  fill(picture, 9, 9, 150, 1, 220);    // its faint anti-aliased edge
  fill(picture, 10, 20, 1, 40, 60);    // a cell's side, touching the word
  fill(picture, 11, 30, 6, 8, 20);     // the word's first letter, against it
  fill(picture, 40, 55, 80, 1, 40);    // an underline
  fill(picture, 50, 45, 2, 15, 20);    // a descender crossing it
  fill(picture, 70, 52, 2, 3, 20);     // a full stop sitting on it
  fill(picture, 130, 30, 2, 14, 20);   // an "l": long for a glyph, short for a rule
  fill(picture, 140, 30, 20, 2, 20);   // a dash
  eraseRuledLines(picture, 8);
  EXPECT_EQ(at(picture, 80, 10), 255);
  EXPECT_EQ(at(picture, 80, 9), 255);
  EXPECT_EQ(at(picture, 10, 25), 255);
  EXPECT_EQ(at(picture, 80, 55), 255);
  EXPECT_EQ(at(picture, 13, 33), 20);
  EXPECT_EQ(at(picture, 50, 55), 20);
  EXPECT_EQ(at(picture, 50, 58), 20);
  EXPECT_EQ(at(picture, 70, 54), 20);
  EXPECT_EQ(at(picture, 70, 55), 255);  // no stub under it to make it a comma
  EXPECT_EQ(at(picture, 130, 35), 20);
  EXPECT_EQ(at(picture, 150, 30), 20);
}

TEST(RuledLines, HeavyStrokesOfLargeTextStay) {
  GreyPicture picture = blank(60, 60);
  fill(picture, 10, 5, 4, 50, 20);  // the stem of a 70 px "l"
  const GreyPicture before = picture;
  eraseRuledLines(picture, 8);
  EXPECT_EQ(picture.pixels, before.pixels);
}

TEST(WordGaps, WordsCutAtPunctuationAreJoined) {
  // Words of 20 px height with the gaps between them; a space is 10 px.
  const std::vector<std::tuple<std::vector<std::string>, std::vector<int>, std::string>> cases{
      {{"return", "date.", "today()"}, {10, 3}, "return|date.today()"},
      {{"def", "parse", "_day(text):"}, {10, 1}, "def|parse_day(text):"},
      {{"git", "-", "-", "fixup"}, {10, 2, 2}, "git|--fixup"},
      {{"in", "~/.", "config/x", "now"}, {10, 2, 10}, "in|~/.config/x|now"},
      // A real space after a full stop, and close words without punctuation.
      {{"end.", "Next", "line", "here"}, {10, 9, 10}, "end.|Next|line|here"},
      {{"A", "minute", "ago"}, {10, 2}, "A|minute|ago"},
      // A monospaced option in proportional text: hyphens a space apart.
      {{"the", "-", "-", "onto", "option"}, {10, 9, 9, 10}, "the|--onto|option"},
      {{"by", "-", "-interactive)", "the"}, {10, 10, 10}, "by|--interactive)|the"},
      // A dash of prose stays, and so do words a space away from "--".
      {{"this", "-", "that", "one"}, {10, 10, 10}, "this|-|that|one"},
      {{"foo", "--", "bar", "baz"}, {10, 10, 10}, "foo|--|bar|baz"},
      // Two words have no usual space to compare with.
      {{"date.", "today()"}, {2}, "date.|today()"},
  };
  for (const auto& [texts, gaps, expected] : cases) {
    ReadLine line;
    int x = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) x += gaps[i - 1];
      line.words.push_back({.text = texts[i], .left = x, .top = 5, .right = x + 30, .bottom = 25});
      x += 30;
    }
    joinCloseWords(line);
    std::string got;
    for (const ReadWord& word : line.words) got += (got.empty() ? "" : "|") + word.text;
    EXPECT_EQ(got, expected);
    EXPECT_EQ(line.words.back().right, x);
  }
  // An underscore read alone, as low and flat as one, joins; one read in a
  // box taller than the words, where two chips' round ends meet, is no
  // text.
  for (const auto& [top, expected] : std::vector<std::pair<int, std::string>>{
           {20, "labels|area/export_needs-review|v1.4.2"}, {0, "labels|area/export|needs-review|v1.4.2"}}) {
    ReadLine line{.words = {{.text = "labels", .left = 0, .top = 5, .right = 50, .bottom = 25},
                            {.text = "area/export", .left = 60, .top = 5, .right = 140, .bottom = 25},
                            {.text = "_", .left = 143, .top = top, .right = 151, .bottom = top == 0 ? 30 : 23},
                            {.text = "needs-review", .left = 154, .top = 5, .right = 240, .bottom = 25},
                            {.text = "v1.4.2", .left = 250, .top = 5, .right = 290, .bottom = 25}}};
    joinCloseWords(line);
    std::string got;
    for (const ReadWord& word : line.words) got += (got.empty() ? "" : "|") + word.text;
    EXPECT_EQ(got, expected);
  }
}

std::string joined(const ReadLine& line) {
  std::string got;
  for (const ReadWord& word : line.words) got += (got.empty() ? "" : "|") + word.text;
  return got;
}

// One word read as `text`, a character a block of ink 6 px wide and `gaps`
// apart, on a picture of its own; characters and word as Tesseract boxes them.
// Further words go on the same line and picture, from `start` on.
std::pair<ReadLine, GreyPicture> inkedWord(const std::string& text, const std::vector<int>& gaps,
                                           std::pair<ReadLine, GreyPicture> line = {{}, blank(200, 40)},
                                           int start = 10) {
  GreyPicture& picture = line.second;
  ReadWord word{.text = text, .left = start, .top = 10, .bottom = 30};
  int x = start;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0) x += gaps[i - 1];
    // Letters from 'a' on reach up to the word's top; the rest are short.
    const int top = std::islower(static_cast<unsigned char>(text[i])) ? 10 : 16;
    fill(picture, x, top, 6, 30 - top, 20);
    word.symbols.push_back({i + 1, x, top, x + 6, 30});
    x += 6;
  }
  word.right = x;
  line.first.words.push_back(word);
  return line;
}

TEST(WordGaps, WordsRunTogetherAreCutAtTheirSpace) {
  const std::vector<std::tuple<std::string, std::vector<int>, std::string>> cases{
      {"Lastsync", {1, 1, 1, 8, 1, 1, 1}, "Last|sync"},
      {"12UNREAD", {1, 9, 1, 1, 1, 1, 1}, "12|UNREAD"},
      // Monospaced letters stand apart all alike.
      {"return", {7, 7, 7, 7, 7}, "return"},
      // Signs alone before the space: a check box's or radio button's
      // indicator read with its label.
      {"@check", {9, 1, 1, 1, 1}, "@|check"},
      {"(@label", {1, 9, 1, 1, 1, 1}, "(@|label"},
      // ... or after it: a breadcrumb's separator read with the name before.
      {"Docs>", {1, 1, 1, 9}, "Docs|>"},
      // Where letters stand 3 px apart, a sign alone set as an icon before a
      // name stands apart by less than three of their gaps; letters, and
      // a monospaced font's narrow signs after them, stand as far apart in
      // their side bearings.
      {"#random", {8, 3, 3, 3, 3, 3}, "#|random"},
      {"return", {3, 3, 8, 3, 3}, "return"},
      {"text:", {3, 3, 3, 8}, "text:"},
      // A count after its label, as in a chip, stands apart by as little.
      {"eyes2", {3, 3, 3, 8}, "eyes|2"},
      {"eyes2", {3, 3, 3, 7}, "eyes2"},
      // Neither between two digits nor at punctuation after a letter.
      {"4412", {1, 9, 1}, "4412"},
      {"date.now", {1, 1, 1, 9, 1, 1, 1}, "date.now"},
      {"a-b", {1, 9}, "a-b"},
      // A gap narrower than a space.
      {"Inbox", {1, 4, 1, 1}, "Inbox"},
  };
  for (const auto& [text, gaps, expected] : cases) {
    auto [line, picture] = inkedWord(text, gaps);
    const int right = line.words[0].right;
    splitRunTogetherWords(line, picture);
    EXPECT_EQ(joined(line), expected);
    EXPECT_EQ(line.words.front().left, 10);
    EXPECT_EQ(line.words.back().right, right);
  }
}

TEST(WordGaps, SignsAloneAreCutApartByTheirLinesLetterGaps) {
  // A button's frame read with the separator beside it has no letters of
  // its own to show what a space is; a repeated sign or an empty pair of
  // brackets set wide by a monospaced font is one sign all the same.
  const std::vector<std::tuple<std::string, std::vector<int>, std::vector<std::string>>> cases{
      {"]|", {9}, {"]", "|"}},
      {"]|", {2}, {"]|"}},
      {"...", {9, 9}, {"..."}},
      {"()", {9}, {"()"}},
  };
  for (const auto& [text, gaps, expected] : cases) {
    auto [line, picture] = inkedWord(text, gaps, inkedWord("next", {1, 1, 1}), 100);
    splitRunTogetherWords(line, picture);
    std::vector<std::string> got;
    for (std::size_t i = 1; i < line.words.size(); ++i) got.push_back(line.words[i].text);
    EXPECT_EQ(got, expected) << text;
  }
}

TEST(WordGaps, AShortWordsGapIsJudgedByItsOtherGaps) {
  // A chip's icon read as a sign before its count, or a count after a short
  // label: the gap tried is no gap between the word's letters, which its
  // line's other words show to be 3 px.
  const std::vector<std::tuple<std::string, std::vector<int>, std::string>> cases{
      {"#4", {8}, "#|4"},
      {"#4", {7}, "#4"},
      {"ok2", {3, 8}, "ok|2"},
      {"of", {8}, "of"},
      {"ok2", {8, 8}, "ok2"},
      // An option's hyphen is no icon, however wide its monospaced cell.
      {"-s", {8}, "-s"},
  };
  for (const auto& [text, gaps, expected] : cases) {
    auto [line, picture] = inkedWord(text, gaps, inkedWord("eyes", {3, 3, 3}), 100);
    splitRunTogetherWords(line, picture);
    EXPECT_EQ(joined(line), "eyes|" + expected) << text;
  }
}

TEST(WordGaps, MonospacedLinesAreNotCutBetweenLetters) {
  // "f" and "r" of a monospaced font stand apart as widely as a space of a
  // proportional one; the other words of the line show the font's gaps.
  auto [line, picture] = inkedWord("mono", {7, 7, 7}, inkedWord("from", {9, 1, 1}), 100);
  splitRunTogetherWords(line, picture);
  EXPECT_EQ(joined(line), "from|mono");
}

TEST(WordGaps, CutWordsKeepTheirOwnInk) {
  // "ab" reaches the top, "CD" does not: each part's box is on its ink. The
  // parts of a leftover are leftovers.
  auto [line, picture] = inkedWord("abCD", {1, 10, 1});
  line.words[0].leftover = true;
  splitRunTogetherWords(line, picture);
  ASSERT_EQ(joined(line), "ab|CD");
  const ReadWord& ab = line.words[0];
  const ReadWord& cd = line.words[1];
  EXPECT_EQ(std::tuple(ab.left, ab.top, ab.right, ab.bottom), std::tuple(10, 10, 23, 30));
  EXPECT_EQ(std::tuple(cd.left, cd.top, cd.right, cd.bottom), std::tuple(33, 16, 46, 30));
  ASSERT_EQ(cd.symbols.size(), 2u);
  EXPECT_EQ(cd.symbols[1].end, 2u);
  EXPECT_TRUE(ab.leftover && cd.leftover);
}

TEST(KeyNames, ThinStrokesInKeyNamesAreSpeltRight) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"(Ctri+S)", "(Ctrl+S)"}, {"Ctr1+Shift+P", "Ctrl+Shift+P"}, {"AIt+F4", "Alt+F4"},
      {"Ctrl+A|t+T", "Ctrl+Alt+T"}, {"F1l", "F11"}, {"(F1I)", "(F11)"}, {"Shift+Fl2", "Shift+F12"},
      // Words that only look like key names stay.
      {"Ctri", "Ctri"}, {"Ail", "Ail"}, {"Fill", "Fill"}, {"Fl", "Fl"}, {"1+1", "1+1"},
      {"C++", "C++"}, {"+", "+"}, {"()", "()"}, {"", ""},
  };
  for (const auto& [read, expected] : cases) EXPECT_EQ(withKeyNames(read), expected) << read;
}

// A word of characters 14 px high, each as wide as given, from left to right.
ReadWord wordOf(const std::vector<std::pair<std::string, int>>& characters) {
  ReadWord word{.top = 10, .bottom = 24};
  int x = 10;
  for (const auto& [text, width] : characters) {
    word.text += text;
    word.symbols.push_back({.end = word.text.size(), .left = x, .top = 10, .right = x + width, .bottom = 24});
    x += width + 2;
  }
  word.left = 10;
  word.right = x - 2;
  return word;
}

TEST(ListBullets, SmallSquareMarkersBesideWordsAreDropped) {
  // Words of a line as text, width × height and whether their ink fills
  // their box (else it is a cross of strokes), 4 px apart on one baseline.
  using Sized = std::tuple<std::string, int, int, bool>;
  auto lineOf = [](const std::vector<Sized>& words, GreyPicture& picture) {
    ReadLine line;
    int x = 0;
    for (const auto& [text, width, height, filled] : words) {
      line.words.push_back({.text = text, .left = x, .top = 30 - height, .right = x + width, .bottom = 30});
      if (filled) {
        fill(picture, x, 30 - height, width, height, 20);
      } else {
        fill(picture, x, 30 - height + height / 2, width, 1, 20);
        fill(picture, x + width / 2, 30 - height, 1, height, 20);
      }
      x += width + 4;
    }
    return line;
  };
  const std::vector<std::tuple<std::vector<Sized>, std::string>> cases{
      // A sidebar's square marker and disc before its items.
      {{{"+", 4, 4, false}, {"Constants", 60, 12, false}}, "Constants"},
      {{{"=", 4, 4, true}, {"timedelta", 66, 12, false}, {"Objects", 50, 12, false}}, "timedelta|Objects"},
      {{{"*", 5, 5, false}, {"Examples", 56, 15, false}, {"of", 12, 12, false}}, "Examples|of"},
      // Solid ones up to half the words' height.
      {{{"+", 5, 5, true}, {"Aware", 37, 11, false}}, "Aware"},
      {{{"=", 6, 6, true}, {"Objects", 44, 12, false}}, "Objects"},
      {{{"=", 7, 7, true}, {"Objects", 44, 12, false}}, "=|Objects"},
      // The characters themselves in text: as large as half a word, or flat;
      // strokes of small text ink little of their box.
      {{{"a", 8, 8, false}, {"+", 8, 8, false}, {"b", 8, 12, false}, {"=", 8, 5, true}, {"c", 8, 8, false}},
       "a|+|b|=|c"},
      {{{"+", 5, 5, false}, {"BASH", 30, 11, false}}, "+|BASH"},
      {{{"SELECT", 50, 14, false}, {"*", 7, 7, false}, {"FROM", 34, 14, false}}, "SELECT|*|FROM"},
      {{{"git", 20, 12, false}, {"-", 4, 1, true}, {"x", 8, 8, false}}, "git|-|x"},
      // A letter or full stop that small stays; a marker alone stays too.
      {{{"Index", 36, 12, false}, {".", 3, 3, true}, {"o", 4, 4, false}}, "Index|.|o"},
      {{{"+", 4, 4, true}}, "+"},
  };
  for (const auto& [words, expected] : cases) {
    GreyPicture picture = blank(300, 40);
    ReadLine line = lineOf(words, picture);
    dropListBullets(line, picture);
    EXPECT_EQ(joined(line), expected);
  }
  // A blurred marker read with its halo: its box a pixel larger than its ink
  // all round, the ink filling less than 0.7 of the box but all of its own.
  GreyPicture picture = blank(300, 40);
  ReadLine line = lineOf({{"=", 4, 4, true}, {"Objects", 44, 12, false}}, picture);
  ReadWord& marker = line.words.front();
  marker.left -= 1;
  marker.top -= 1;
  marker.right += 1;
  marker.bottom += 1;
  dropListBullets(line, picture);
  EXPECT_EQ(joined(line), "Objects");
}

TEST(RoundZeros, ZeroShapedCircledSignsAreZeros) {
  const std::vector<std::tuple<std::vector<std::pair<std::string, int>>, std::string>> cases{
      // DejaVu Sans Mono's dotted zeros, alone and among digits.
      {{{"\u00a9", 8}}, "0"},
      {{{"1", 8}, {"\u00a9", 8}, {"_", 8}, {"\u00ae", 8}, {"\u00a9", 8}}, "10_00"},
      {{{"2", 9}, {"\u00ae", 10}, {"2", 9}, {"4", 9}}, "2024"},
      // As wide as tall: a real sign, or a radio button read as one.
      {{{"\u00a9", 14}}, "\u00a9"},
      {{{"\u00a9", 13}, {"2", 8}, {"0", 8}}, "\u00a920"},
      // A sliver of a frame beside a word.
      {{{"\u00ae", 4}, {"O", 10}, {"K", 10}}, "\u00aeOK"},
      {{{"a", 8}, {"b", 8}}, "ab"},
  };
  const GreyPicture picture = blank(200, 40);
  for (const auto& [characters, expected] : cases) {
    ReadWord word = wordOf(characters);
    const ReadWord before = word;
    readRoundZeros(word, picture);
    EXPECT_EQ(word.text, expected) << before.text;
    // Each character keeps its box and ends where its text now does.
    ASSERT_EQ(word.symbols.size(), before.symbols.size());
    EXPECT_EQ(word.symbols.back().end, word.text.size()) << before.text;
    EXPECT_EQ(std::tuple(word.left, word.right), std::tuple(before.left, before.right));
  }
  // Where the characters have no boxes, the word stays as read.
  ReadWord bare{.text = "\u00a9", .left = 0, .top = 0, .right = 8, .bottom = 14};
  readRoundZeros(bare, picture);
  EXPECT_EQ(bare.text, "\u00a9");
}

// A ring of ink 2 px thick round the box w × h from (x, y).
void ring(GreyPicture& picture, int x, int y, int w, int h) {
  fill(picture, x, y, w, 2, 20);
  fill(picture, x, y + h - 2, w, 2, 20);
  fill(picture, x, y, 2, h, 20);
  fill(picture, x + w - 2, y, 2, h, 20);
}

TEST(RoundZeros, LettersOAndAtSignsWithADotInsideAreZeros) {
  // "ARGV" and one more character read as an "O" or an "@", its ink 8 × 14
  // px from x = 50: a ring, and inside it a dot apart from it, a slash,
  // nothing, an "@"'s bowl joined to it, or, blurred apart from it, a bowl
  // half as wide as the ring. A letter's counter is empty; an "@"'s bowl is
  // a stroke of its own.
  enum class Inside { dot, slash, nothing, joinedBowl, bowl };
  const std::vector<std::tuple<std::string, Inside, std::string>> cases{
      {"O", Inside::dot, "ARGV0"},     {"O", Inside::slash, "ARGV0"},      {"O", Inside::nothing, "ARGVO"},
      {"@", Inside::dot, "ARGV0"},     {"@", Inside::joinedBowl, "ARGV@"}, {"@", Inside::bowl, "ARGV@"},
  };
  for (const auto& [read, inside, expected] : cases) {
    GreyPicture picture = blank(100, 40);
    ring(picture, 50, 10, 8, 14);
    if (inside == Inside::dot) fill(picture, 53, 15, 2, 3, 20);
    for (int i = 0; inside == Inside::slash && i < 8; ++i) fill(picture, 53 + i / 4, 20 - i, 1, 1, 20);
    if (inside == Inside::joinedBowl || inside == Inside::bowl) {
      fill(picture, 53, 14, 4, 1, 20);
      fill(picture, 53, 19, 4, 1, 20);
      fill(picture, 53, 14, 1, 6, 20);
    }
    if (inside == Inside::joinedBowl) fill(picture, 55, 14, 1, 6, 20);
    ReadWord word = wordOf({{"A", 8}, {"R", 8}, {"G", 8}, {"V", 8}, {read, 8}});
    ASSERT_EQ(word.symbols.back().left, 50);
    readRoundZeros(word, picture);
    EXPECT_EQ(word.text, expected) << read << " " << static_cast<int>(inside);
  }
  // An "@" as wide as tall with a dot is none the less an "@".
  GreyPicture picture = blank(100, 40);
  ring(picture, 10, 10, 14, 14);
  fill(picture, 16, 16, 2, 2, 20);
  ReadWord at = wordOf({{"@", 14}});
  readRoundZeros(at, picture);
  EXPECT_EQ(at.text, "@");
}

TEST(NumberDots, ANumbersDotsAreSpeltAsItsInkHasThem) {
  // The ink of a word, from x = 10, on a baseline at y = 30: "D" a digit
  // 6 × 12 px, "." a dot 3 × 3 px on the baseline, "," a dot with a tail
  // going on 2 px below it, ";" one whose tail is faint, "`" a comma of small
  // text, 2 × 3 px and a pixel below the digits' foot, "L" a digit whose
  // foot blurring parted from it, a speck on the baseline under it; 2 px
  // between pieces. The
  // word's box ends `cut` pixels before its ink does.
  struct Case {
    std::string read, ink;
    int cut;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"48.3.1.", "D.D.D.D.", 0, "4.8.3.1."},  // a dot left out
      {"4.8.4,", "D.D.D.", 0, "4.8.4."},       // a dot read as a comma
      {"2022,", "DDDD,", 0, "2022,"},          // a comma after a year
      {"2022,", "DDDD;", 0, "2022,"},          // blurred, a comma all the same
      {"1,024", "D`DDD", 0, "1,024"},          // small, a comma all the same
      {"3.12", "L.DD", 0, "3.12"},             // a digit in pieces
      {"4.1.", "D.D.", 4, "4.1."},             // a last dot cut off by the box
      {"v1.2", "D.D.D", 0, "v1.2"},            // not a number
  };
  for (const Case& c : cases) {
    GreyPicture picture = blank(120, 40);
    int x = 10;
    for (const char piece : c.ink) {
      if (piece == 'D') {
        fill(picture, x, 18, 6, 12, 20);
        x += 8;
      } else if (piece == 'L') {
        fill(picture, x, 18, 6, 8, 20);
        fill(picture, x + 4, 26, 2, 4, 20);
        fill(picture, x, 27, 3, 3, 20);
        x += 8;
      } else {
        fill(picture, x, 27, 3, 3, 20);
        if (piece == ',') fill(picture, x + 1, 30, 1, 2, 20);
        if (piece == ';') fill(picture, x + 1, 30, 1, 2, 170);
        if (piece == '`') {
          fill(picture, x, 27, 3, 3, 255);
          fill(picture, x, 28, 2, 3, 20);
        }
        x += 5;
      }
    }
    ReadWord word{.text = c.read, .left = 10, .top = 16, .right = x - 2 - c.cut, .bottom = 35};
    readNumberDots(word, picture);
    EXPECT_EQ(word.text, c.expected) << c.read << " " << c.ink;
    if (word.text != c.read) {
      ASSERT_EQ(word.symbols.size(), word.text.size());
      EXPECT_EQ(word.symbols[1].left, 18);  // the first dot's own box
      EXPECT_EQ(word.symbols[1].right, 21);
      EXPECT_EQ(word.symbols.back().end, word.text.size());
    }
  }
}

TEST(NumberDots, ARowOfDotsAloneIsFullStops) {
  // Pieces of ink from x = 10, 3 px apart, glyphs 8 px high: "." a dot 3 × 3
  // px on the line at y = 30, ":" a dot above one, "o" a letter 7 × 8 px,
  // "'" a quote 2 × 5 px at the top of the line, "-" a hyphen 4 × 2 px.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"wee", "...", "..."},  // Python's prompt read as a word
      {"+.", "..", ".."},     // `ls -a`'s parent folder
      {"ee", "oo", "ee"},     // letters
      {"::", "::", "::"},     // dots above dots
      {"''", "''", "''"},     // quotes: tall and thin
      {"--", "--", "--"},     // hyphens: flat
      {"-", ".", "-"},        // a lone dot: a hyphen, a bullet or a dot
  };
  for (const auto& [read, ink, expected] : cases) {
    GreyPicture picture = blank(80, 40);
    int x = 10;
    for (const char piece : ink) {
      if (piece == 'o') {
        fill(picture, x, 22, 7, 8, 20);
        fill(picture, x + 2, 24, 3, 4, 255);
        x += 10;
        continue;
      }
      if (piece == '\'') fill(picture, x, 22, 2, 5, 20);
      if (piece == '-') fill(picture, x, 25, 4, 2, 20);
      if (piece == '.' || piece == ':') fill(picture, x, 27, 3, 3, 20);
      if (piece == ':') fill(picture, x, 22, 3, 3, 20);
      x += 6;
    }
    ReadWord word{.text = read, .left = 10, .top = 20, .right = x, .bottom = 31};
    word.confidence = 25;  // as doubtful as Tesseract's reading of a prompt
    readDotRows(word, picture, 8);
    EXPECT_EQ(word.text, expected) << read << " " << ink;
    if (word.text != read) {
      ASSERT_EQ(word.symbols.size(), word.text.size());
      EXPECT_EQ(std::tuple(word.symbols[1].left, word.symbols[1].right), std::tuple(16, 19));
      // The ink settled the reading: the dots are no doubtful signs.
      ReadLine line{.words = {word}};
      dropUnsureSigns(line);
      EXPECT_EQ(joined(line), expected) << read;
    }
  }
}

TEST(UnsureSigns, SignsAloneThatTesseractDoubtsAreDropped) {
  // Words of one line as text and Tesseract's confidence in them.
  const std::vector<std::pair<std::vector<std::pair<std::string, float>>, std::string>> cases{
      // A radio button's indicator and a frame's side beside a label.
      {{{"®", 12}, {"radiobutton", 91}, {"|", 29.9F}}, "radiobutton"},
      // Signs of text read with some confidence stay.
      {{{">>>", 55}, {"print(x)", 93}, {"=", 30}, {"|", 62}}, ">>>|print(x)|=||"},
      // Words with a letter or digit stay however doubtful.
      {{{"Iy", 5}, {"4", 10}, {"-v", 20}}, "Iy|4|-v"},
      // A line of doubtful signs alone goes whole.
      {{{"———", 8}, {"@", 21}}, ""},
  };
  for (const auto& [words, expected] : cases) {
    ReadLine line;
    for (const auto& [text, confidence] : words) line.words.push_back({.text = text, .confidence = confidence});
    dropUnsureSigns(line);
    EXPECT_EQ(joined(line), expected);
  }
  // A sign cut off a doubtful word of letters has no confidence of its own.
  GreyPicture picture = blank(60, 20);
  fill(picture, 2, 4, 8, 10, 20);
  fill(picture, 20, 4, 30, 10, 20);
  ReadWord read{.text = "@label", .left = 2, .top = 4, .right = 50, .bottom = 14,
                .symbols = {{1, 2, 4, 10, 14}, {2, 20, 4, 26, 14}, {3, 26, 4, 32, 14},
                            {4, 32, 4, 38, 14}, {5, 38, 4, 44, 14}, {6, 44, 4, 50, 14}},
                .confidence = 20};
  auto [sign, label] = cutWord(read, 1, 10, 20, picture);
  ReadLine line{.words = {sign, label}};
  dropUnsureSigns(line);
  EXPECT_EQ(joined(line), "@|label");
}

TEST(FlatLetters, OneLetterFlatterThanAnyLetterIsDropped) {
  // Words of one line as text, width and height.
  using Sized = std::tuple<std::string, int, int>;
  const std::vector<std::pair<std::vector<Sized>, std::string>> cases{
      // A drop-down's chevron after its choice, an expander's before its label.
      {{{"Left", 24, 12}, {"v", 11, 6}}, "Left"},
      {{{"y", 11, 6}, {"Expand", 42, 12}}, "Expand"},
      // A rule under a link read as a letter.
      {{{"p", 78, 5}}, ""},
      // Letters as flat as letters are, and flat words of more than one.
      {{{"v", 8, 8}, {"m", 11, 8}, {"W", 14, 11}, {"a", 7, 5}}, "v|m|W|a"},
      {{{"on", 15, 9}, {"==", 12, 5}, {"-", 9, 2}}, "on|==|-"},
  };
  for (const auto& [words, expected] : cases) {
    ReadLine line;
    for (const auto& [text, width, height] : words) {
      line.words.push_back({.text = text, .left = 0, .top = 20 - height, .right = width, .bottom = 20});
    }
    dropFlatLetters(line);
    EXPECT_EQ(joined(line), expected);
  }
}

TEST(QuotePairs, AStraightAndACurlyQuoteOfAPairAreBothStraight) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"\u2018", "h", "a", "d", "'", ","}, "'had',"},                       // code's opening quote
      {{"=", "\"", "r", "e", "p", "o", "r", "t", "\u201d"}, "=\"report\""},  // a shell's closing one
      {{"\u2018", "a", "\u2019", ","}, "\u2018a\u2019,"},                    // quoted alike: as read
      {{"'", "i", "t", "\u2019", "s", "'"}, "'it\u2019s'"},                   // an apostrophe inside
      {{"d", "o", "n", "\u2019", "t"}, "don\u2019t"},
      {{"\u2018", "x", "\u201d"}, "\u2018x\u201d"},                           // quotes of two kinds
  };
  for (const auto& [characters, expected] : cases) {
    std::vector<std::pair<std::string, int>> sized;
    for (const std::string& c : characters) sized.emplace_back(c, 6);
    ReadWord word = wordOf(sized);
    const ReadWord before = word;
    pairQuotes(word);
    EXPECT_EQ(word.text, expected);
    ASSERT_EQ(word.symbols.size(), before.symbols.size());
    EXPECT_EQ(word.symbols.back().end, word.text.size());
    EXPECT_EQ(word.symbols.front().left, before.symbols.front().left);
  }
}

TEST(NumberDots, DigitsWhoseInkIsAColonAreColons) {
  // "14102" read with each character's box 8 px wide from x = 10; the ink
  // of its third character two dots one above the other, the stroke of a
  // "1", or a faint "1" in two pieces of unlike size close together; the
  // others' digit blocks.
  enum class Third { colon, one, faintOne };
  for (const auto& [third, expected] :
       {std::pair{Third::colon, "14:02"}, std::pair{Third::one, "14102"}, std::pair{Third::faintOne, "14102"}}) {
    GreyPicture picture = blank(80, 40);
    for (const int x : {10, 20, 40, 50}) fill(picture, x + 1, 12, 6, 16, 20);
    if (third == Third::colon) {
      fill(picture, 33, 15, 3, 3, 20);
      fill(picture, 33, 24, 3, 3, 20);
    } else if (third == Third::one) {
      fill(picture, 33, 12, 2, 16, 20);
    } else {
      fill(picture, 33, 13, 3, 2, 20);
      fill(picture, 33, 16, 2, 4, 20);
    }
    ReadWord word = wordOf({{"1", 8}, {"4", 8}, {"1", 8}, {"0", 8}, {"2", 8}});
    word.top = 10;
    word.bottom = 30;
    readColons(word, picture);
    EXPECT_EQ(word.text, expected);
    EXPECT_EQ(word.symbols.back().end, word.text.size());
  }
}

TEST(NumberDots, AFullStopWithoutInkIsDropped) {
  // "bug." read with each character's box 8 px wide from x = 10: the
  // letters' ink blocks; the full stop's box a dot of ink, a faint arc
  // lighter than ink (a chip's round end), or nothing; or a dot just past
  // the box Tesseract gave it.
  enum class Stop { dot, dotPastBox, faintArc, none };
  for (const auto& [stop, expected, right] :
       {std::tuple{Stop::dot, "bug.", 48}, std::tuple{Stop::dotPastBox, "bug.", 48},
        std::tuple{Stop::faintArc, "bug", 38}, std::tuple{Stop::none, "bug", 38}}) {
    GreyPicture picture = blank(80, 40);
    for (const int x : {10, 20, 30}) fill(picture, x + 1, 12, 6, 10, 20);
    if (stop == Stop::dot) fill(picture, 42, 19, 3, 3, 20);
    if (stop == Stop::dotPastBox) fill(picture, 49, 19, 3, 3, 20);
    if (stop == Stop::faintArc) fill(picture, 46, 11, 1, 12, 170);
    ReadWord word = wordOf({{"b", 8}, {"u", 8}, {"g", 8}, {".", 8}});
    dropInklessFullStop(word, picture);
    EXPECT_EQ(word.text, expected);
    EXPECT_EQ(word.right, right);
    EXPECT_EQ(word.symbols.size(), word.text.size());
    EXPECT_EQ(word.symbols.back().end, word.text.size());
  }
  // A full stop read alone is a word of its own, judged with its line.
  GreyPicture picture = blank(40, 40);
  ReadWord alone = wordOf({{".", 4}});
  dropInklessFullStop(alone, picture);
  EXPECT_EQ(alone.text, ".");
}

TEST(UnreadEnds, InkRunningOnFromAWordsEndWithinALetterGapIsFoundToItsEnd) {
  // A word read from x = 10 to 28 in rows 10 to 22 of the rest of the
  // picture (the words read blanked out), with a letter gap of 4 columns:
  // unread after it nothing, a colon and digits each 3 columns apart (the
  // cut "09" of "09:15"), the same a space (9 columns) on, one column of
  // ink alone, ink only above the word's rows, or a run that a space ends
  // before more ink.
  struct Case {
    std::vector<std::array<int, 4>> ink;
    std::optional<int> end;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{{31, 13, 2, 2}, {31, 19, 2, 2}, {36, 10, 6, 12}, {45, 10, 6, 12}}, 51},
      {{{37, 13, 2, 2}, {37, 19, 2, 2}, {42, 10, 6, 12}}, std::nullopt},
      {{{31, 15, 1, 3}}, std::nullopt},
      {{{31, 2, 6, 6}}, std::nullopt},
      {{{31, 10, 6, 12}, {46, 10, 6, 12}}, 37},
  };
  for (const Case& c : cases) {
    GreyPicture rest = blank(80, 30);
    for (const auto& [x, y, w, h] : c.ink) fill(rest, x, y, w, h, 20);
    const ReadWord word{.text = "09", .left = 10, .top = 10, .right = 28, .bottom = 22};
    EXPECT_EQ(unreadInkAfter(word, rest, 4), c.end);
  }
}

TEST(UnreadEnds, TheFirstUnreadInkBeforeAWordInItsRowsIsFound) {
  // A word read from x = 50 to 68 in rows 10 to 22 of the rest of the
  // picture: before it nothing, a listing's first column left unread
  // ("-rw-r--r--" from x = 4), a speck one column wide before that column,
  // ink only above the word's rows, or ink only after the word.
  struct Case {
    std::vector<std::array<int, 4>> ink;
    std::optional<int> start;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{{4, 15, 4, 2}, {9, 13, 3, 9}, {14, 15, 4, 2}}, 4},
      {{{1, 12, 1, 3}, {4, 15, 4, 2}, {9, 13, 3, 9}}, 4},
      {{{4, 2, 10, 6}}, std::nullopt},
      {{{70, 10, 6, 12}}, std::nullopt},
  };
  for (const Case& c : cases) {
    GreyPicture rest = blank(80, 30);
    for (const auto& [x, y, w, h] : c.ink) fill(rest, x, y, w, h, 20);
    const ReadWord word{.text = "root", .left = 50, .top = 10, .right = 68, .bottom = 22};
    EXPECT_EQ(unreadInkBefore(word, rest), c.start);
  }
}

TEST(UnreadEnds, AWordReadAgainIsOverUnreadInkWhenMostOfItsColumnsHoldInk) {
  // A word read again from x = 10 to 30 in rows 10 to 22: over ink left
  // unread across it, over a word read before (blanked), over ink in a
  // third of its columns, or over ink only below its rows.
  for (const auto& [ink, unread] : std::vector<std::pair<std::array<int, 4>, bool>>{
           {{10, 12, 20, 8}, true},
           {{0, 0, 0, 0}, false},
           {{10, 12, 7, 8}, false},
           {{10, 24, 20, 4}, false},
       }) {
    GreyPicture rest = blank(80, 30);
    const auto& [x, y, w, h] = ink;
    fill(rest, x, y, w, h, 20);
    const ReadWord word{.text = "-rw-r--r--", .left = 10, .top = 10, .right = 30, .bottom = 22};
    EXPECT_EQ(mostlyUnread(word, rest), unread) << x << "," << y << " " << w << "x" << h;
  }
}

TEST(MissedHyphens, AFlatStrokeAcrossTheMiddleOfTheXHeightBetweenLettersIsAHyphen) {
  // "cifa" read with the boxes Tesseract gives, the "f" one spread over the
  // gap before it; the letters' ink on an x-height from row 14 to 22, and
  // in the gap between "i" and "f": a flat stroke 3 x 2 across the middle
  // of the x-height, a dot, such a stroke at the top of the x-height, or
  // two of them one above the other ("="); or the stroke read as a hyphen
  // whose box Tesseract put a character off ("cif-a").
  enum class Gap { hyphen, dot, high, equals, readHyphen };
  for (const auto& [gap, expected] :
       {std::pair{Gap::hyphen, "ci-fa"}, std::pair{Gap::dot, "cifa"}, std::pair{Gap::high, "cifa"},
        std::pair{Gap::equals, "cifa"}, std::pair{Gap::readHyphen, "cif-a"}}) {
    GreyPicture picture = blank(60, 30);
    fill(picture, 10, 14, 6, 8, 20);
    fill(picture, 18, 14, 2, 8, 20);
    fill(picture, 18, 10, 2, 2, 20);
    fill(picture, 28, 10, 3, 12, 20);
    fill(picture, 33, 14, 6, 8, 20);
    if (gap == Gap::hyphen || gap == Gap::readHyphen) fill(picture, 23, 17, 3, 2, 20);
    if (gap == Gap::dot) fill(picture, 23, 17, 2, 2, 20);
    if (gap == Gap::high) fill(picture, 23, 14, 3, 2, 20);
    if (gap == Gap::equals) {
      fill(picture, 23, 15, 3, 1, 20);
      fill(picture, 23, 19, 3, 1, 20);
    }
    ReadWord word = gap == Gap::readHyphen ? wordOf({{"c", 6}, {"i", 3}, {"f", 8}, {"-", 2}, {"a", 4}})
                                           : wordOf({{"c", 6}, {"i", 3}, {"f", 8}, {"a", 6}});
    readMissedHyphens(word, picture);
    EXPECT_EQ(word.text, expected);
    ASSERT_EQ(word.symbols.size(), word.text.size());
    EXPECT_EQ(word.symbols.back().end, word.text.size());
    if (gap == Gap::hyphen) {
      EXPECT_EQ(word.symbols[2].left, 23);
      EXPECT_EQ(word.symbols[2].right, 26);
      EXPECT_EQ(word.symbols[3].end, 4u);
    }
  }
}

TEST(NameDots, ASignBeforeALetterWhoseInkIsADotOnTheBaselineIsAFullStop) {
  // "de?ye", each character's box 8 px wide from x = 10, the letters' ink
  // blocks standing on y = 24; the sign's ink a dot on that baseline, a
  // hyphen's bar across the letters' middle, or a dot as high.
  enum class Ink { dot, bar, highDot };
  for (const auto& [sign, ink, expected] :
       {std::tuple{"-", Ink::dot, "de.ye"}, std::tuple{"\u00ab", Ink::dot, "de.ye"},
        std::tuple{"-", Ink::bar, "de-ye"}, std::tuple{"-", Ink::highDot, "de-ye"},
        std::tuple{",", Ink::dot, "de,ye"}}) {
    GreyPicture picture = blank(80, 40);
    for (const int x : {10, 20, 40, 50}) fill(picture, x + 1, 12, 6, 12, 20);
    if (ink == Ink::dot) fill(picture, 33, 21, 3, 3, 20);
    if (ink == Ink::bar) fill(picture, 31, 17, 6, 2, 20);
    if (ink == Ink::highDot) fill(picture, 33, 16, 3, 3, 20);
    ReadWord word = wordOf({{"d", 8}, {"e", 8}, {sign, 8}, {"y", 8}, {"e", 8}});
    readNameDots(word, picture);
    EXPECT_EQ(word.text, expected) << sign;
    EXPECT_EQ(word.symbols.back().end, word.text.size());
  }
  // A sign opening a word: a hidden file's dot, unless read as a hyphen (an
  // option's), or its ink a bar.
  for (const auto& [sign, ink, expected] :
       {std::tuple{"\u00ab", Ink::dot, ".ye"}, std::tuple{"-", Ink::dot, "-ye"},
        std::tuple{"\u00ab", Ink::bar, "\u00abye"}}) {
    GreyPicture picture = blank(80, 40);
    if (ink == Ink::dot) fill(picture, 13, 21, 3, 3, 20);
    if (ink == Ink::bar) fill(picture, 11, 17, 6, 2, 20);
    for (const int x : {20, 30}) fill(picture, x + 1, 12, 6, 12, 20);
    ReadWord word = wordOf({{sign, 8}, {"y", 8}, {"e", 8}});
    readNameDots(word, picture);
    EXPECT_EQ(word.text, expected) << sign;
    EXPECT_EQ(word.symbols.back().end, word.text.size());
  }
}

TEST(ElementEdges, ALeadingDashTallerThanWideWithoutAStrokeIsAnEdge) {
  // A word of dashes before "v1" (each letter's box 8 px wide from x = 20,
  // its ink a block): a chip's edge read as a dash has a box 1 px wide and
  // as tall as the word, a streak of ink in it; a real dash a flat box, or a
  // box Tesseract set taller, with its stroke in it.
  struct Dash {
    const char* text;
    int left, top, right, bottom;
  };
  const Dash edge{"\u2014", 18, 10, 19, 24};
  const Dash flat{"-", 10, 16, 18, 19};
  const Dash tallWithStroke{"-", 14, 10, 18, 24};
  const Dash edgeAgain{"-", 18, 10, 19, 24};
  for (const auto& [dashes, expected, left] :
       {std::tuple{std::vector{edge}, "v1", 20}, std::tuple{std::vector{edge, edgeAgain}, "v1", 20},
        std::tuple{std::vector{flat}, "-v1", 10}, std::tuple{std::vector{tallWithStroke}, "-v1", 14}}) {
    GreyPicture picture = blank(60, 40);
    fill(picture, 18, 10, 1, 14, 120);
    fill(picture, 10, 16, 8, 3, 20);
    for (const int x : {20, 30}) fill(picture, x + 1, 12, 6, 10, 20);
    ReadWord word{.top = 10, .right = 38, .bottom = 24};
    for (const Dash& dash : dashes) {
      word.text += dash.text;
      word.symbols.push_back({.end = word.text.size(), .left = dash.left, .top = dash.top, .right = dash.right,
                              .bottom = dash.bottom});
    }
    word.left = word.symbols.front().left;
    for (const auto& [letter, x] : {std::pair{"v", 20}, std::pair{"1", 30}}) {
      word.text += letter;
      word.symbols.push_back({.end = word.text.size(), .left = x, .top = 10, .right = x + 8, .bottom = 24});
    }
    dropEdgeDash(word, picture);
    EXPECT_EQ(word.text, expected) << dashes.size() << " " << dashes.front().left;
    EXPECT_EQ(word.left, left);
    EXPECT_EQ(word.symbols.front().left, left);
    EXPECT_EQ(word.symbols.back().end, word.text.size());
  }
  // A dash read alone is a word of its own, judged with its line.
  GreyPicture picture = blank(40, 40);
  fill(picture, 10, 10, 1, 14, 120);
  ReadWord alone{.text = "-", .left = 10, .top = 10, .right = 11, .bottom = 24,
                 .symbols = {{.end = 1, .left = 10, .top = 10, .right = 11, .bottom = 24}}};
  dropEdgeDash(alone, picture);
  EXPECT_EQ(alone.text, "-");
}

// A line of words set in cells of 10 px, each word from its first cell on, on
// `picture`; each character's ink 6 px wide (a full stop's 2 px) about the
// middle of its cell, an "r" leaning 2 px to the right as DejaVu Sans Mono's
// does; or, `wobbly`, every other character 1 px right or left of it, as a
// proportional font's letters fall by chance about the cells of a grid; or,
// `proportional`, as wide as its own advance, 4 px for narrow letters and
// 9 px for the rest.
enum class Set { monospaced, wobbly, proportional };
ReadLine cellLine(const std::vector<std::pair<std::string, int>>& words, GreyPicture& picture,
                  Set set = Set::monospaced) {
  const bool proportional = set == Set::proportional;
  ReadLine line;
  int x = 0;
  for (const auto& [text, firstCell] : words) {
    ReadWord word{.text = text, .top = 10, .bottom = 30};
    if (!proportional) x = 10 * firstCell;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool narrow = std::string_view(".il()t").find(text[i]) != std::string_view::npos;
      int left = 0, right = 0;
      if (proportional) {
        left = x + 1;
        x += narrow ? 4 : 9;
        right = x - 1;
      } else {
        const int wobble = set == Set::wobbly ? std::array{0, 1, 0, -1}[i % 4] : 0;
        const int middle = 10 * (firstCell + static_cast<int>(i)) + (text[i] == 'r' ? 7 : 5) + wobble;
        const int half = text[i] == '.' ? 1 : 3;
        left = middle - half;
        right = middle + half;
      }
      fill(picture, left, 12, right - left, 18, 20);
      word.symbols.push_back({i + 1, left, 12, right, 30});
    }
    if (proportional) x += 4;  // a space
    word.left = word.symbols.front().left;
    word.right = word.symbols.back().right;
    word.top = 12;
    line.words.push_back(word);
  }
  return line;
}

TEST(MonospacedWords, WordsInNeighbouringCellsAreOneWord) {
  using Words = std::vector<std::pair<std::string, int>>;
  // Each line's words, what the picture shows under them (an underscore in a
  // cell, an underline under all, the top of a "T" of the line below) or in
  // the third cell (a colon, a dot), and the words expected.
  enum class Under { nothing, underscore, underline, letterBelow, colon, dot };
  const std::vector<std::tuple<Words, Under, Set, std::string>> cases{
      {{{"return", 0}, {"date.", 7}, {"today()", 12}}, Under::nothing, Set::monospaced, "return|date.today()"},
      {{{"web-", 0}, {"frontend", 4}}, Under::nothing, Set::monospaced, "web-frontend"},
      // A cell between, holding an underscore Tesseract left out.
      {{{"MAX", 0}, {"ROWS", 4}, {"=", 9}, {"10", 11}}, Under::underscore, Set::monospaced, "MAX_ROWS|=|10"},
      // An empty cell is a space; an underline is no underscore.
      {{{"MAX", 0}, {"ROWS", 4}, {"=", 9}, {"10", 11}}, Under::nothing, Set::monospaced, "MAX|ROWS|=|10"},
      {{{"MAX", 0}, {"ROWS", 4}, {"=", 9}, {"10", 11}}, Under::underline, Set::monospaced, "MAX|ROWS|=|10"},
      {{{"MAX", 0}, {"ROWS", 4}, {"=", 9}, {"10", 11}}, Under::letterBelow, Set::monospaced, "MAX|ROWS|=|10"},
      // Proportional letters fall on no grid, and a few fall on one by chance.
      {{{"return", 0}, {"date.", 0}, {"today()", 0}}, Under::nothing, Set::proportional, "return|date.|today()"},
      {{{"date.", 0}, {"min", 5}}, Under::nothing, Set::monospaced, "date.min"},
      {{{"x.", 0}, {"min", 2}}, Under::nothing, Set::monospaced, "x.|min"},
      {{{"page", 0}, {"1", 4}, {"page", 6}, {"2", 10}}, Under::nothing, Set::wobbly, "page|1|page|2"},
      {{{"page", 0}, {"1", 4}, {"page", 6}, {"2", 10}}, Under::nothing, Set::monospaced, "page1|page2"},
      // A cell between, holding a colon Tesseract left out, and a lone dot.
      {{{"09", 0}, {"14", 3}, {"INFO", 6}, {"main", 11}}, Under::colon, Set::monospaced, "09:14|INFO|main"},
      {{{"09", 0}, {"14", 3}, {"INFO", 6}, {"main", 11}}, Under::dot, Set::monospaced, "09|14|INFO|main"},
  };
  for (const auto& [words, under, set, expected] : cases) {
    GreyPicture picture = blank(200, 40);
    ReadLine line = cellLine(words, picture, set);
    if (under == Under::underscore) fill(picture, 30, 28, 10, 2, 20);
    if (under == Under::underline) fill(picture, 0, 31, 150, 2, 20);
    if (under == Under::letterBelow) {
      fill(picture, 30, 32, 10, 2, 20);
      fill(picture, 34, 34, 2, 6, 20);
    }
    if (under == Under::colon || under == Under::dot) fill(picture, 24, 26, 3, 3, 20);
    if (under == Under::colon) fill(picture, 24, 16, 3, 3, 20);
    const ReadLine before = line;
    joinMonospacedWords(line, picture);
    EXPECT_EQ(joined(line), expected);
    // Joined words keep their characters' boxes and take in the underscore.
    EXPECT_EQ(line.words.front().left, before.words.front().left);
    EXPECT_EQ(line.words.back().right, before.words.back().right);
    for (const ReadWord& word : line.words) {
      ASSERT_EQ(word.symbols.size(), word.text.size()) << word.text;
      EXPECT_EQ(word.symbols.back().end, word.text.size());
    }
    if (under == Under::colon) {
      EXPECT_EQ(std::tuple(line.words[0].symbols[2].left, line.words[0].symbols[2].right), std::tuple(24, 27));
    }
    if (under == Under::underscore) {
      EXPECT_EQ(std::tuple(line.words[0].top, line.words[0].bottom), std::tuple(12, 30));
      EXPECT_EQ(std::tuple(line.words[0].symbols[3].left, line.words[0].symbols[3].right),
                std::tuple(before.words[0].right, before.words[1].left));
    }
  }
}

TEST(MonospacedWords, CharactersOutOfOrderFitNoGrid) {
  // Words that go right to left across the line, each left to right, and
  // their characters mirrored: no grid, and the words stay apart.
  GreyPicture picture = blank(200, 40);
  ReadLine backwards = cellLine({{"today()", 12}, {"date.", 7}, {"return", 0}}, picture);
  joinMonospacedWords(backwards, picture);
  EXPECT_EQ(joined(backwards), "today()|date.|return");
  ReadLine mirrored = cellLine({{"return", 0}, {"date.", 7}, {"today()", 12}}, picture);
  for (ReadWord& word : mirrored.words) {
    for (ReadWord::Symbol& symbol : word.symbols) {
      std::tie(symbol.left, symbol.right) = std::pair{200 - symbol.right, 200 - symbol.left};
    }
  }
  joinMonospacedWords(mirrored, picture);
  EXPECT_EQ(joined(mirrored), "return|date.|today()");
}

TEST(MonospacedWords, CharactersInBoxesThatOverlapTakeTheirPlaceFromTheirWord) {
  // Tesseract boxes the last characters of some words of code in boxes that
  // overlap and stray from their ink: "weekday" with its "d", "a" and "y",
  // and the "()" after it, whose place is then its left edge's cell; "MAX"
  // with an "X" boxed over the "A". Counted from their words, they join the
  // words in the cells beside them.
  auto stray = [](ReadWord& word, std::size_t from, const std::vector<std::pair<int, int>>& boxes) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      std::tie(word.symbols[from + i].left, word.symbols[from + i].right) = boxes[i];
    }
  };
  GreyPicture picture = blank(240, 40);
  ReadLine code = cellLine({{"return", 0}, {"date.", 7}, {"weekday", 12}, {"()", 19}}, picture);
  stray(code.words[2], 4, {{155, 172}, {170, 178}, {174, 199}});
  stray(code.words[3], 0, {{193, 204}, {200, 210}});
  joinMonospacedWords(code, picture);
  EXPECT_EQ(joined(code), "return|date.weekday()");

  picture = blank(240, 40);
  ReadLine names = cellLine({{"MAX", 0}, {"ROWS", 4}, {"=", 9}, {"10", 11}}, picture);
  fill(picture, 30, 28, 10, 2, 20);
  stray(names.words[0], 2, {{13, 29}});
  joinMonospacedWords(names, picture);
  EXPECT_EQ(joined(names), "MAX_ROWS|=|10");

  // A word astray throughout starts where its first box strays to, here into
  // the space before it, which its ink still shows.
  picture = blank(240, 40);
  ReadLine spaced = cellLine({{"side", 0}, {"by", 5}, {"side", 8}}, picture);
  stray(spaced.words[1], 0, {{44, 56}, {52, 60}});
  spaced.words[1].left = 44;
  joinMonospacedWords(spaced, picture);
  EXPECT_EQ(joined(spaced), "side|by|side");

  // Proportional letters fall on no grid, whichever boxes overlap.
  picture = blank(240, 40);
  ReadLine prose = cellLine({{"return", 0}, {"date.", 0}, {"today()", 0}}, picture, Set::proportional);
  stray(prose.words[2], 4, {{prose.words[2].symbols[4].left, prose.words[2].symbols[6].right}});
  joinMonospacedWords(prose, picture);
  EXPECT_EQ(joined(prose), "return|date.|today()");
}

// `line` with its words `first` and the one after read as one word.
void readAsOne(ReadLine& line, std::size_t first) {
  ReadWord& word = line.words[first];
  const ReadWord next = line.words[first + 1];
  for (ReadWord::Symbol symbol : next.symbols) {
    symbol.end += word.text.size();
    word.symbols.push_back(symbol);
  }
  word.text += next.text;
  word.right = next.right;
  line.words.erase(line.words.begin() + static_cast<std::ptrdiff_t>(first) + 1);
}

TEST(MonospacedWords, AnEmptyCellInAWordIsASpace) {
  // Words read as one across a cell, empty or holding a colon Tesseract
  // left out; the words expected.
  const std::vector<std::tuple<std::vector<std::pair<std::string, int>>, bool, std::string>> cases{
      {{{"a", 0}, {"=", 2}, {"['Mary',", 4}}, false, "a|=|['Mary',"},
      {{{"2", 0}, {"a", 2}, {"little", 4}}, false, "2|a|little"},
      {{{"09", 0}, {"14", 3}, {"02,117", 6}}, true, "09|1402,117"},
  };
  for (const auto& [words, colon, expected] : cases) {
    GreyPicture picture = blank(200, 40);
    ReadLine line = cellLine(words, picture);
    if (colon) {
      fill(picture, 54, 16, 2, 2, 20);
      fill(picture, 54, 26, 2, 2, 20);
    }
    readAsOne(line, colon ? 1 : 0);
    joinMonospacedWords(line, picture);
    EXPECT_EQ(joined(line), expected);
    // Each part's box is its own characters'.
    for (const ReadWord& word : line.words) {
      ASSERT_EQ(word.symbols.size(), word.text.size()) << word.text;
      EXPECT_EQ(word.left, word.symbols.front().left) << word.text;
      EXPECT_EQ(word.right, word.symbols.back().right) << word.text;
    }
  }
}

TEST(MonospacedWords, ACodeBlockReadOnOneLineWithASidebarIsOnAGrid) {
  // A sidebar's word, proportional, left of a line of code: far apart, they
  // are columns; a space apart, one line that fits no grid.
  for (const auto& [firstCell, expected] : {std::pair{10, "Function|return|date.today()"},
                                            std::pair{7, "Function|return|date.|today()"}}) {
    GreyPicture picture = blank(320, 40);
    ReadLine line = cellLine({{"Function", 0}}, picture, Set::proportional);
    const ReadLine code =
        cellLine({{"return", firstCell}, {"date.", firstCell + 7}, {"today()", firstCell + 12}}, picture);
    line.words.insert(line.words.end(), code.words.begin(), code.words.end());
    joinMonospacedWords(line, picture);
    EXPECT_EQ(joined(line), expected);
  }
}

TEST(MonospacedWords, ALeftoverThatJoinsAWordIsPartOfIt) {
  // "09:" read again beside words already read: once it joins them, it is
  // no leftover; apart from them, it stays one.
  for (const auto& [space, expected, leftover] :
       {std::tuple{0, "09:14:02,117", false}, std::tuple{1, "09:|14|:02,117", true}}) {
    GreyPicture picture = blank(200, 40);
    ReadLine line = cellLine({{"09:", 0}, {"14", 3 + space}, {":02,117", 5 + 2 * space}}, picture);
    line.words[0].leftover = true;
    joinMonospacedWords(line, picture);
    EXPECT_EQ(joined(line), expected);
    EXPECT_EQ(line.words.front().leftover, leftover);
  }
}

TEST(RowLines, LinesOfOneRowCutIntoColumnsAreJoined) {
  // Lines as their words' texts and left and right ends, 12 px high, with
  // their tops; the lines expected after, each as its words.
  using Box = std::tuple<std::string, int, int>;
  auto lineOf = [](const std::vector<Box>& words, int top, float confidence) {
    ReadLine line{.confidence = confidence};
    for (const auto& [text, left, right] : words) {
      // A full stop is short and sits at the bottom.
      const int wordTop = text == "." ? top + 9 : top;
      line.words.push_back({.text = text, .left = left, .top = wordTop, .right = right, .bottom = top + 12});
    }
    return line;
  };
  auto texts = [](const std::vector<ReadLine>& lines) {
    std::string got;
    for (const ReadLine& line : lines) got += (got.empty() ? "" : " / ") + joined(line);
    return got;
  };
  // Monospaced names in rows alike, cut at the gap after "date" in each.
  std::vector<ReadLine> lines{lineOf({{"Above", 0, 40}}, 0, 90),
                              lineOf({{".", 41, 44}}, 20, 60),
                              lineOf({{"fromordinal()", 48, 150}}, 20, 80),
                              lineOf({{"date", 0, 37}}, 20, 95)};
  const GreyPicture empty = blank(200, 40);
  joinRowsCutIntoColumns(lines, empty);
  EXPECT_EQ(texts(lines), "Above / date|.|fromordinal()");
  EXPECT_EQ(lines[1].confidence, 60);
  // A gutter wider than a letter is tall, another row, and a line of no
  // words stay apart.
  std::vector<ReadLine> apart{lineOf({{"left", 0, 30}}, 0, 90), lineOf({{"right", 43, 80}}, 0, 90),
                              lineOf({{"lower", 31, 60}}, 7, 90), ReadLine{}};
  joinRowsCutIntoColumns(apart, empty);
  EXPECT_EQ(texts(apart), "left / right / lower / ");
  // A log's times cut at a colon the layout left unread, the hours read
  // apart: the colon's cell and both side bearings are wider than a digit
  // is tall, but neither empty run beside the colon is. The date before
  // stays apart across its space, and a mark alone in a gutter of a letter's
  // height on either side leaves it a gutter.
  GreyPicture log = blank(200, 40);
  fill(log, 81, 23, 3, 3, 0);
  fill(log, 81, 29, 3, 3, 0);
  std::vector<ReadLine> times{lineOf({{"2024-03-15", 0, 50}}, 20, 96), lineOf({{"14:02,117", 90, 140}}, 20, 40),
                              lineOf({{"09", 65, 75}}, 20, 70)};
  joinRowsCutIntoColumns(times, log);
  EXPECT_EQ(texts(times), "2024-03-15 / 09|14:02,117");
  GreyPicture gutter = blank(200, 40);
  fill(gutter, 44, 5, 2, 2, 0);
  std::vector<ReadLine> marked{lineOf({{"left", 0, 30}}, 0, 90), lineOf({{"right", 60, 90}}, 0, 90)};
  joinRowsCutIntoColumns(marked, gutter);
  EXPECT_EQ(texts(marked), "left / right");
}

TEST(GlyphHeight, MedianOfLetterLikeBlobs) {
  GreyPicture picture = blank(200, 60);
  for (int i = 0; i < 9; ++i) fill(picture, 4 + i * 10, 10, 5, 7, 20);   // x-height glyphs
  for (int i = 0; i < 4; ++i) fill(picture, 4 + i * 10, 30, 5, 10, 20);  // ascenders
  fill(picture, 0, 50, 200, 2, 20);                                      // a rule, not a glyph
  fill(picture, 150, 5, 1, 1, 20);                                       // a speck
  EXPECT_EQ(glyphHeight(picture), 7);
  EXPECT_EQ(glyphHeight(blank(50, 50)), 0);
}

TEST(Enlargement, BringsGlyphsToAboutFourteenPixels) {
  EXPECT_EQ(enlargement(0, 400, 200), 1);   // no text found
  EXPECT_EQ(enlargement(3, 400, 200), 4);   // at most four times
  EXPECT_EQ(enlargement(5, 400, 200), 3);   // 9 px fonts
  EXPECT_EQ(enlargement(6, 400, 200), 2);   // 10 and 11 px
  EXPECT_EQ(enlargement(8, 400, 200), 2);   // 14 px
  EXPECT_EQ(enlargement(9, 400, 200), 2);   // 16 px: 9 px glyphs are too small as they are
  EXPECT_EQ(enlargement(10, 400, 200), 1);  // 18 px and up
}

TEST(Enlargement, StaysWithinTimeAndTesseractsSides) {
  EXPECT_EQ(enlargement(5, 1920, 1080), 1);   // a whole screen is read as it is
  EXPECT_EQ(enlargement(5, 1280, 720), 2);
  EXPECT_EQ(enlargement(5, 12000, 40), 2);    // 3 × 12000 > 32767
  EXPECT_EQ(enlargement(5, 30000, 40), 1);
}

// Text lines 8 px tall every 20 px, their first at `top`, on a 200 × 400
// picture.
GreyPicture linesFrom(int top) {
  GreyPicture picture = blank(200, 400);
  for (int y = top; y + 8 <= 400; y += 20) fill(picture, 10, y, 180, 8, 20);
  return picture;
}

TEST(SplitRow, InTheGapNearestTheRowThatHalvesTheInk) {
  GreyPicture ruled = linesFrom(110);
  fill(ruled, 2, 0, 1, 400, 20);  // a panel edge down the whole picture
  GreyPicture solid = blank(200, 400);
  fill(solid, 10, 50, 180, 300, 20);
  const std::vector<std::tuple<const char*, GreyPicture, int>> cases{
      {"lines all the way down: the middle gap", linesFrom(10), 204},
      {"lines in the lower three quarters: the gap halving them", linesFrom(110), 244},
      {"a rule crossing every row does not stop the cut", ruled, 244},
      {"no gap within the middle quarters", solid, 0},
      {"no ink: the middle", blank(200, 400), 200},
  };
  for (const auto& [what, picture, row] : cases) EXPECT_EQ(splitRow(picture), row) << what;
}

ReadLine line() {
  return {.words = {{.text = "Save", .left = 10, .top = 20, .right = 50, .bottom = 40},
                    {.text = "all", .left = 60, .top = 18, .right = 90, .bottom = 40}},
          .confidence = 87.5f};
}

TEST(LineCandidate, WordsJoinedBySpacesWithTheLineConfidence) {
  const LineCandidate candidate(line(), 200, 100);
  EXPECT_EQ(candidate.text(), "Save all");
  EXPECT_EQ(candidate.confidence(), 0.875f);
}

TEST(LineCandidate, BoxesNormalisedFromTheLowerLeft) {
  const LineCandidate candidate(line(), 200, 100);
  const auto save = candidate.box(0, 4);
  ASSERT_TRUE(save);
  EXPECT_DOUBLE_EQ(save->minX, 0.05);
  EXPECT_DOUBLE_EQ(save->maxX, 0.25);
  EXPECT_DOUBLE_EQ(save->minY, 0.6);
  EXPECT_DOUBLE_EQ(save->maxY, 0.8);
  // A range over both words is their union; part of a word gives the word.
  const auto both = candidate.box(2, 7);
  ASSERT_TRUE(both);
  EXPECT_DOUBLE_EQ(both->minX, 0.05);
  EXPECT_DOUBLE_EQ(both->maxX, 0.45);
  EXPECT_DOUBLE_EQ(both->maxY, 0.82);
  // The space alone touches no word.
  EXPECT_FALSE(candidate.box(4, 5));
}

struct Rgb {
  std::uint8_t r, g, b;
};

RgbPicture canvas(int width, int height, Rgb colour) {
  RgbPicture picture{.width = width, .height = height};
  for (int i = 0; i < width * height; ++i) picture.pixels.insert(picture.pixels.end(), {colour.r, colour.g, colour.b});
  return picture;
}

void paint(RgbPicture& picture, int x, int y, int w, int h, Rgb colour) {
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) {
      std::uint8_t* p = picture.pixels.data() + (static_cast<std::size_t>(row) * picture.width + col) * 3;
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
    }
  }
}

// Text-like strokes: 2-pixel stems 5 pixels apart, 10 pixels high.
void strokes(RgbPicture& picture, int x, int y, int w, Rgb ink) {
  for (int col = x; col + 2 <= x + w; col += 5) paint(picture, col, y, 2, 10, ink);
}

Rgb pixel(const RgbPicture& picture, int x, int y) {
  const std::uint8_t* p = picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * 3;
  return {p[0], p[1], p[2]};
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlue{42, 92, 170};

TEST(GroundColour, RectanglesKeepTheirColourToTheirCornersAndTextVanishes) {
  RgbPicture picture = canvas(120, 60, kWhite);
  paint(picture, 20, 15, 60, 26, kBlue);     // a button
  strokes(picture, 28, 23, 44, kWhite);      // its label
  strokes(picture, 86, 23, 30, {30, 30, 30});  // dark text beside it
  const RgbPicture ground = groundColour(picture, 15, 15);
  for (const auto& [x, y, inside] : std::vector<std::tuple<int, int, bool>>{
           {20, 15, true}, {79, 15, true}, {20, 40, true}, {79, 40, true},  // corners
           {20, 28, true}, {79, 28, true}, {30, 28, true}, {50, 15, true},  // edges, text
           {19, 15, false}, {80, 40, false}, {20, 14, false}, {88, 28, false}, {5, 5, false}}) {
    const Rgb got = pixel(ground, x, y), want = inside ? kBlue : kWhite;
    EXPECT_EQ(std::tie(got.r, got.g, got.b), std::tie(want.r, want.g, want.b)) << x << "," << y;
  }
}

// The mixture of two colours, `part` of the way from `a` to `b`.
Rgb mix(Rgb a, Rgb b, double part) {
  auto m = [part](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(x + (y - x) * part + 0.5);
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

TEST(GroundOfRegions, AChipsEdgesAreGroundAndItsTextTakesTheChipsColour) {
  // A chip of 10 px text: 18 pixels high, anti-aliased edges, a label of
  // strokes 4 pixels in from its top and bottom, and a one-pixel rule below.
  RgbPicture picture = canvas(120, 50, kWhite);
  paint(picture, 20, 10, 60, 18, kBlue);
  const Rgb edge = mix(kBlue, kWhite, 0.5);
  paint(picture, 20, 9, 60, 1, edge);
  paint(picture, 20, 28, 60, 1, edge);
  paint(picture, 19, 10, 1, 18, edge);
  paint(picture, 80, 10, 1, 18, edge);
  strokes(picture, 31, 14, 38, kWhite);
  paint(picture, 31, 15, 1, 8, mix(kBlue, kWhite, 0.5));  // a stroke's anti-aliasing
  paint(picture, 0, 40, 120, 1, {120, 120, 120});
  const RgbPicture ground = groundOfRegions(picture, 15, 15);
  auto expectGround = [&](int x, int y, Rgb want) {
    const Rgb got = pixel(ground, x, y);
    EXPECT_EQ(std::tie(got.r, got.g, got.b), std::tie(want.r, want.g, want.b)) << x << "," << y;
  };
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{20, 9}, {50, 28}, {19, 20}, {80, 12}}) {
    expectGround(x, y, edge);  // edges are their own ground
  }
  expectGround(31, 15, kBlue);  // text and its anti-aliasing lie on the chip
  expectGround(33, 20, kBlue);
  expectGround(66, 14, kBlue);
  expectGround(25, 12, kBlue);  // the chip and the page are their own ground
  expectGround(5, 5, kWhite);
  expectGround(60, 40, kWhite);  // the rule lies on the page
}

TEST(GroundOfRegions, ArmsTooSmallToBeGroundsAreGroundThroughWhatTheyJoinBelow) {
  // A U: two arms, each too narrow for a flat square and too small, joined
  // only by the bar below them, which holds one. A dot in each arm lies on
  // the arm, not on the page beside it.
  RgbPicture picture = canvas(60, 40, kWhite);
  paint(picture, 10, 30, 35, 8, kBlue);
  paint(picture, 10, 5, 5, 25, kBlue);
  paint(picture, 40, 5, 5, 25, kBlue);
  for (const int x : {12, 42}) paint(picture, x, 15, 1, 1, {30, 30, 30});
  const RgbPicture ground = groundOfRegions(picture, 15, 15);
  for (const int x : {12, 42}) {
    const Rgb got = pixel(ground, x, 15);
    EXPECT_EQ(std::tie(got.r, got.g, got.b), std::tie(kBlue.r, kBlue.g, kBlue.b)) << x;
  }
}

TEST(GroundOfRegions, ACounterOfFaintTextTakesTheGroundBeyondTheStrokesAntiAliasing) {
  // A grey "o" on a dark button, its 2 px strokes anti-aliased outwards in
  // two steps small enough to join the button's ground; its counter, 4 × 5
  // px of the button's colour, belongs to no ground.
  const Rgb button{50, 50, 50};
  RgbPicture picture = canvas(60, 40, button);
  paint(picture, 20, 10, 12, 13, {62, 62, 62});
  paint(picture, 21, 11, 10, 11, {74, 74, 74});
  paint(picture, 22, 12, 8, 9, {145, 145, 145});
  paint(picture, 24, 14, 4, 5, button);
  const RgbPicture ground = groundOfRegions(picture, 15, 15);
  // The counter's ground is not the innermost anti-aliasing's grey, which
  // would make it a shade of ink.
  EXPECT_LT(pixel(ground, 25, 16).r, 74);
  EXPECT_LT(pixel(ground, 26, 17).r, 74);
  // The anti-aliasing that joined the ground stays its own ground.
  EXPECT_EQ(pixel(ground, 21, 15).r, 74);
  EXPECT_EQ(pixel(ground, 5, 5).r, 50);
}

TEST(GroundOfRegions, PicturesWithoutUniformRegionsTakeTheMedianGround) {
  RgbPicture picture = canvas(40, 30, kWhite);
  // A checkerboard of 3-pixel cells: no flat square anywhere.
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      if ((x / 3 + y / 3) % 2) paint(picture, x, y, 1, 1, kBlue);
    }
  }
  const RgbPicture regions = groundOfRegions(picture, 15, 15);
  const RgbPicture median = groundColour(picture, 15, 15);
  EXPECT_EQ(regions.pixels, median.pixels);
  // Smaller than a flat square: the median ground too.
  const RgbPicture tiny = canvas(5, 4, kBlue);
  EXPECT_EQ(groundOfRegions(tiny, 15, 15).pixels, groundColour(tiny, 15, 15).pixels);
}

TEST(Preparation, TextOfAnyColourOnAnyGroundComesOutDarkOnLight) {
  struct Case {
    const char* name;
    Rgb ground, ink;
  };
  const std::vector<Case> cases = {
      {"dark on white", kWhite, {31, 31, 31}},
      {"light on a dark panel", {30, 30, 30}, {212, 212, 212}},
      {"white on a saturated blue bar", kBlue, kWhite},
      {"white on red", {220, 53, 69}, kWhite},
      {"white on orange, lighter than the ground", {240, 173, 78}, kWhite},
      {"dark on amber", {255, 193, 7}, {33, 37, 41}},
      {"blue link on white", kWhite, {11, 87, 208}},
      {"grey placeholder on white", kWhite, {150, 150, 150}},
  };
  for (const Case& c : cases) {
    // A window ground around an element of the case's ground.
    RgbPicture picture = canvas(140, 60, {246, 246, 246});
    paint(picture, 10, 12, 120, 34, c.ground);
    strokes(picture, 20, 24, 90, c.ink);
    const GreyPicture out = darkOnLight(picture);
    ASSERT_EQ(out.width, 140);
    ASSERT_EQ(out.height, 60);
    auto at = [&out](int x, int y) { return out.pixels[static_cast<std::size_t>(y) * out.width + x]; };
    EXPECT_LT(at(20, 28), 40) << c.name;   // a stroke
    EXPECT_GT(at(23, 28), 215) << c.name;  // between strokes
    EXPECT_GT(at(12, 14), 215) << c.name;  // the element's corner
    EXPECT_GT(at(60, 40), 215) << c.name;  // below its text
    EXPECT_GT(at(3, 3), 215) << c.name;    // the window around it
  }
}

TEST(Preparation, AGradientIsGroundAlongItsWholeLength) {
  RgbPicture picture = canvas(400, 50, kWhite);
  for (int x = 0; x < 400; ++x) {
    const auto t = static_cast<std::uint8_t>(x * 255 / 399);
    paint(picture, x, 0, 1, 50, {static_cast<std::uint8_t>(26 + t * 152 / 255), 42,
                                 static_cast<std::uint8_t>(108 - t * 77 / 255)});
  }
  strokes(picture, 20, 20, 360, kWhite);
  const GreyPicture out = darkOnLight(picture);
  auto at = [&out](int x, int y) { return out.pixels[static_cast<std::size_t>(y) * out.width + x]; };
  for (int x : {20, 200, 375}) {
    EXPECT_LT(at(x, 25), 40) << x;
    EXPECT_GT(at(x + 3, 25), 215) << x;
    EXPECT_GT(at(x, 5), 215) << x;
  }
}

// A pill of `colour` from column x to x + w, rows y to y + h: round ends of
// half its height.
void paintPill(RgbPicture& picture, int x, int y, int w, int h, Rgb colour) {
  const double radius = h / 2.0, middle = y + radius;
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) {
      const double along = std::clamp(col + 0.5, x + radius, x + w - radius);
      if (std::hypot(col + 0.5 - along, row + 0.5 - middle) <= radius) paint(picture, col, row, 1, 1, colour);
    }
  }
}

TEST(ReversedBadges, ABadgeTooSmallForTheGroundTestReadsDarkOnLight) {
  // A counter's badge: a blue pill 14 pixels high round a "1" of 2-pixel
  // strokes in the page's white, with no flat square beside its text.
  RgbPicture picture = canvas(60, 30, kWhite);
  paintPill(picture, 12, 8, 18, 14, {59, 130, 246});
  paint(picture, 20, 11, 2, 9, kWhite);  // the stem
  paint(picture, 18, 11, 2, 2, kWhite);  // the flag
  paint(picture, 18, 18, 6, 2, kWhite);  // the foot
  GreyPicture out = darkOnLight(picture);
  auto at = [&out](int x, int y) { return out.pixels[static_cast<std::size_t>(y) * out.width + x]; };
  // The ground test takes the page for the pill's ground: the pill is ink.
  ASSERT_TRUE(isInk(at(15, 15)));
  ASSERT_FALSE(isInk(at(20, 15)));
  reverseBadges(out);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{20, 15}, {21, 12}, {18, 11}, {23, 19}}) {
    EXPECT_TRUE(isInk(at(x, y))) << "text at " << x << "," << y;
  }
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{15, 15}, {27, 15}, {20, 9}, {11, 15}, {31, 15}, {3, 3}}) {
    EXPECT_EQ(at(x, y), 255) << "fill, rim or page at " << x << "," << y;
  }
}

TEST(ReversedBadges, ALargerBadgeWithLossyNoiseIsInkThroughoutAndNoSeamCrossesIt) {
  // A badge of 14 px text at 125 %: a blue pill 26 pixels high round a "1",
  // its fill speckled as lossy compression leaves it (steps of 10 between
  // neighbours: one region, but no flat square, so no ground of its own).
  RgbPicture picture = canvas(70, 40, kWhite);
  paintPill(picture, 5, 7, 60, 26, {59, 130, 246});
  for (int y = 7; y < 33; ++y) {
    for (int x = 5; x < 65; ++x) {
      std::uint8_t* p = picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * 3;
      if (p[0] == 59 && (x + y) % 2 == 0) paint(picture, x, y, 1, 1, {64, 135, 251});
    }
  }
  paint(picture, 34, 13, 3, 14, kWhite);  // the stem
  paint(picture, 31, 13, 3, 3, kWhite);   // the flag
  paint(picture, 31, 25, 9, 2, kWhite);   // the foot
  GreyPicture out = darkOnLight(picture);
  auto at = [&out](int x, int y) { return out.pixels[static_cast<std::size_t>(y) * out.width + x]; };
  // The page is the pill's ground all through, its middle rows too, which
  // lie further from the page than any stroke of text does from its ground.
  for (const int y : {9, 15, 19, 20, 21, 30}) {
    for (const int x : {20, 45}) EXPECT_TRUE(isInk(at(x, y))) << "fill at " << x << "," << y;
  }
  reverseBadges(out);
  for (const int y : {15, 19, 20, 21, 30}) {
    for (const int x : {20, 45}) EXPECT_EQ(at(x, y), 255) << "fill at " << x << "," << y;
  }
  EXPECT_TRUE(isInk(at(35, 20)));
}

TEST(ReversedBadges, LettersMarksAndIndicatorsWithoutTextStay) {
  GreyPicture picture = blank(120, 44);
  // A letter "o" of 10 px text: its ring is thinner than its counter.
  fill(picture, 10, 10, 8, 10, 20);
  fill(picture, 12, 12, 4, 6, 255);
  // A solid disc-like list marker or a filled icon: no text inside.
  fill(picture, 30, 10, 14, 14, 20);
  // A switch's knob or a bold heading's "O": the hole is deeper than the
  // fill round it.
  fill(picture, 50, 6, 24, 24, 20);
  fill(picture, 56, 12, 12, 12, 255);
  // A heavy letter at a small size, its counter closed to a slit: its
  // strokes are only two pixels deep.
  fill(picture, 30, 28, 9, 10, 20);
  fill(picture, 34, 30, 1, 6, 255);
  // A scratch of light down a filled box (a scroll bar's grip): too little
  // to be text.
  fill(picture, 85, 8, 20, 16, 20);
  fill(picture, 94, 12, 1, 8, 255);
  const GreyPicture before = picture;
  reverseBadges(picture);
  EXPECT_EQ(picture.pixels, before.pixels);
}

TEST(Preparation, EnlargesByWholeFactors) {
  const GreyPicture out = enlarge(blank(31, 17, 200), 3);
  EXPECT_EQ(out.width, 93);
  EXPECT_EQ(out.height, 51);
  EXPECT_EQ(out.pixels.size(), 93u * 51u);
}

}  // namespace
}  // namespace tovek::recognition
