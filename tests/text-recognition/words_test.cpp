/*
 * Checks the plain functions behind the word list directly, without streams or services: splitting
 * a text into byte ranges, turning a normalised box into a pixel rectangle, and limiting numbers.
 * The inputs of the rectangle tests are chosen so that a different order of subtracting,
 * multiplying, rounding and limiting would show. NaN has to come through the limiting functions
 * unchanged, since the program's refusal to encode such a result depends on it.
 */
#include "recognition/words.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tovek::recognition {
namespace {

// Ranges are half-open byte offsets, begin included and end not, so the length for substr is their
// difference.
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  for (const WordRange& r : wordRanges(text)) words.push_back(text.substr(r.begin, r.end - r.begin));
  return words;
}

using Words = std::vector<std::string>;

TEST(Clamp, LimitsToTheBounds) {
  EXPECT_EQ(clamp(-3, 0, 10), 0);
  EXPECT_EQ(clamp(0, 0, 10), 0);
  EXPECT_EQ(clamp(4, 0, 10), 4);
  EXPECT_EQ(clamp(10, 0, 10), 10);
  EXPECT_EQ(clamp(11, 0, 10), 10);
  EXPECT_EQ(clamp(std::numeric_limits<double>::infinity(), 0, 10), 10);
  EXPECT_TRUE(std::isnan(clamp(std::numeric_limits<double>::quiet_NaN(), 0, 10)));
}

TEST(WordRanges, SpacesLeadingDoubledAndTrailingGiveNoEmptyWord) {
  EXPECT_EQ(wordsOf("  two  words  "), (Words{"two", "words"}));
  EXPECT_EQ(wordsOf("one"), (Words{"one"}));
  EXPECT_EQ(wordsOf(""), Words{});
  EXPECT_EQ(wordsOf(" \t \n "), Words{});
}

// In " ab  c" the first word takes bytes 1 and 2 and the second byte 5, so the ends 3 and 6 lie
// one past the last byte.
TEST(WordRanges, ByteOffsetsOfTheWords) {
  EXPECT_EQ(wordRanges(" ab  c"), (std::vector<WordRange>{{1, 3}, {5, 6}}));
}

TEST(WordRanges, EveryUnicodeWhiteSpaceSeparates) {
  for (const std::string space :
       {"\t", "\n", "\v", "\f", "\r", "\r\n", "\xC2\x85" /* next line */,
        "\xC2\xA0" /* no-break space */, "\xE2\x80\x83" /* em space */,
        "\xE2\x80\xAF" /* narrow no-break space */, "\xE3\x80\x80" /* ideographic space */,
        "\xE2\x80\xA8" /* line separator */, "\xE2\x80\xA9" /* paragraph separator */}) {
    // The separator at the end must not add an empty word, and "\r\n" counts as one separation.
    EXPECT_EQ(wordsOf("a" + space + "b" + space), (Words{"a", "b"})) << space;
  }
}

TEST(WordRanges, CharactersThatAreNotWhiteSpaceJoin) {
  // Zero-width space and word joiner do not have the White_Space property.
  EXPECT_EQ(wordsOf("a\xE2\x80\x8B" "b"), (Words{"a\xE2\x80\x8B" "b"}));
  // The literal is in two parts because b is a hex digit and would otherwise be read as part of
  // the escape before it.
  EXPECT_EQ(wordsOf("a\xE2\x81\xA0" "b"), (Words{"a\xE2\x81\xA0" "b"}));
}

TEST(WordRanges, ClustersOfSeveralCodePointsStayWhole) {
  const std::string eAcute = "e\xCC\x81";                           // e + combining acute
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";         // regional indicators F R
  const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";        // thumbs up, skin tone
  // The flag and the thumb are two clusters with no white space between them, so they form one
  // word.
  EXPECT_EQ(wordsOf("caf" + eAcute + " " + family + " " + flag + thumb),
            (Words{"caf" + eAcute, family, flag + thumb}));
}

// The mark goes with the space it sits on and turns up in neither word.
TEST(WordRanges, WhiteSpaceIsJudgedByTheClustersFirstCodePoint) {
  // A space carrying a combining mark is one cluster that starts with a space.
  EXPECT_EQ(wordsOf("a \xCC\x81" "b"), (Words{"a", "b"}));
  // A mark after a letter belongs to the letter's cluster, so does a ZWJ.
  EXPECT_EQ(wordsOf("x\xCC\x81 y"), (Words{"x\xCC\x81", "y"}));
}

TEST(PixelRect, ConvertsFromLowerLeftToTopLeftPixels) {
  // y is measured from the top, so it comes from maxY: (1 − 0.9) × 100 = 10. The lower edge is (1
  // − 0.2) × 100 = 80, which makes the height 70.
  const Rect r = pixelRect({.minX = 0.1, .minY = 0.2, .maxX = 0.5, .maxY = 0.9}, 200, 100);
  EXPECT_EQ(r, (Rect{.x = 20, .y = 10, .w = 80, .h = 70}));
}

TEST(PixelRect, HalvesRoundAwayFromZero) {
  // Every edge lands on exactly half a pixel: 2.5 → 3 and 7.5 → 8 on both axes.
  const Rect r = pixelRect({.minX = 0.25, .minY = 0.25, .maxX = 0.75, .maxY = 0.75}, 10, 10);
  EXPECT_EQ(r, (Rect{.x = 3, .y = 3, .w = 5, .h = 5}));
  // -2.5 rounds to -3 before the limit brings it to 0.
  EXPECT_EQ(pixelRect({.minX = -0.25, .minY = 0, .maxX = 0.5, .maxY = 1}, 10, 10).x, 0);
}

TEST(PixelRect, SubtractsFirstThenMultipliesThenRounds) {
  // (1 − maxY) × 9 lies just below 1.5, while 9 − maxY × 9 would be 1.5.
  const double maxY = 1.0 - 1.5 / 9;
  // These two check the floating-point premise of the test: if either failed, both orders could
  // round alike and the result below would prove nothing. Here the right order gives 1 and the
  // other would give 2.
  ASSERT_LT((1 - maxY) * 9, 1.5);
  ASSERT_EQ(9 - maxY * 9, 1.5);
  EXPECT_EQ(pixelRect({.minX = 0, .minY = 0, .maxX = 1, .maxY = maxY}, 9, 9).y, 1);
}

TEST(PixelRect, BoxesAreCutBackAtEveryEdge) {
  const Rect left = pixelRect({.minX = -0.2, .minY = 0.4, .maxX = 0.1, .maxY = 0.6}, 100, 50);
  EXPECT_EQ(left, (Rect{.x = 0, .y = 20, .w = 10, .h = 10}));
  const Rect right = pixelRect({.minX = 0.9, .minY = 0.4, .maxX = 1.3, .maxY = 0.6}, 100, 50);
  EXPECT_EQ(right, (Rect{.x = 90, .y = 20, .w = 10, .h = 10}));
  const Rect top = pixelRect({.minX = 0.2, .minY = 0.9, .maxX = 0.3, .maxY = 1.4}, 100, 50);
  EXPECT_EQ(top, (Rect{.x = 20, .y = 0, .w = 10, .h = 5}));
  // The lower edge is (1 + 0.5) × 50 = 75, cut to 50, and the upper one (1 − 0.1) × 50 = 45, so 5
  // rows remain.
  const Rect bottom = pixelRect({.minX = 0.2, .minY = -0.5, .maxX = 0.3, .maxY = 0.1}, 100, 50);
  EXPECT_EQ(bottom, (Rect{.x = 20, .y = 45, .w = 10, .h = 5}));
  const Rect all = pixelRect({.minX = -1, .minY = -1, .maxX = 2, .maxY = 2}, 100, 50);
  EXPECT_EQ(all, (Rect{.x = 0, .y = 0, .w = 100, .h = 50}));
}

// Both edges are limited to the same value, 120 and 150 to 100 for the first box, so the side is 0
// and never negative. The position may equal the image's size, one past the last pixel.
TEST(PixelRect, ABoxWhollyOutsideHasNoArea) {
  const Rect beyondRight = pixelRect({.minX = 1.2, .minY = 0.2, .maxX = 1.5, .maxY = 0.5}, 100, 50);
  EXPECT_EQ(beyondRight.x, 100);
  EXPECT_EQ(beyondRight.w, 0);
  const Rect belowBottom = pixelRect({.minX = 0.2, .minY = -0.8, .maxX = 0.5, .maxY = -0.1}, 100, 50);
  EXPECT_EQ(belowBottom.y, 50);
  EXPECT_EQ(belowBottom.h, 0);
}

TEST(LimitConfidence, LimitsToZeroAndOne) {
  EXPECT_EQ(limitConfidence(-0.5f), 0.0f);
  EXPECT_EQ(limitConfidence(0.0f), 0.0f);
  // Negative zero compares equal to zero, so only the sign bit can show that it was turned into a
  // positive one.
  EXPECT_FALSE(std::signbit(limitConfidence(-0.0f)));
  EXPECT_EQ(limitConfidence(0.25f), 0.25f);
  EXPECT_EQ(limitConfidence(1.0f), 1.0f);
  EXPECT_EQ(limitConfidence(1.5f), 1.0f);
  EXPECT_EQ(limitConfidence(std::numeric_limits<float>::infinity()), 1.0f);
  EXPECT_TRUE(std::isnan(limitConfidence(std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
}  // namespace tovek::recognition
