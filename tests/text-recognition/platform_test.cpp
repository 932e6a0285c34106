// The pure parts of the Linux recogniser: glyph height, enlargement, the
// boxes of a line's ranges, and the grey-picture preparation.
#include <gtest/gtest.h>

#include "platform/tesseract_recogniser.hpp"
#include "platform/vips_image.hpp"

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

TEST(GlyphHeight, MedianOfLetterLikeBlobs) {
  GreyPicture picture = blank(200, 60);
  for (int i = 0; i < 9; ++i) fill(picture, 4 + i * 10, 10, 5, 7, 20);   // x-height glyphs
  for (int i = 0; i < 4; ++i) fill(picture, 4 + i * 10, 30, 5, 10, 20);  // ascenders
  fill(picture, 0, 50, 200, 2, 20);                                      // a rule, not a glyph
  fill(picture, 150, 5, 1, 1, 20);                                       // a speck
  EXPECT_EQ(glyphHeight(picture), 7);
  EXPECT_EQ(glyphHeight(blank(50, 50)), 0);
}

TEST(Enlargement, BringsGlyphsToAboutThirteenPixels) {
  EXPECT_EQ(enlargement(0, 400, 200), 1);   // no text found
  EXPECT_EQ(enlargement(3, 400, 200), 4);   // at most four times
  EXPECT_EQ(enlargement(5, 400, 200), 3);   // 9 px fonts
  EXPECT_EQ(enlargement(6, 400, 200), 2);   // 10 and 11 px
  EXPECT_EQ(enlargement(8, 400, 200), 2);   // 14 px
  EXPECT_EQ(enlargement(9, 400, 200), 1);   // 16 px and up
}

TEST(Enlargement, StaysWithinTimeAndTesseractsSides) {
  EXPECT_EQ(enlargement(5, 1920, 1080), 1);   // a whole screen is read as it is
  EXPECT_EQ(enlargement(5, 1280, 720), 2);
  EXPECT_EQ(enlargement(5, 12000, 40), 2);    // 3 × 12000 > 32767
  EXPECT_EQ(enlargement(5, 30000, 40), 1);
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

TEST(Preparation, DarkGroundsAreInvertedLightOnesKept) {
  GreyPicture picture = blank(160, 80);
  fill(picture, 0, 0, 80, 80, 30);      // a dark panel on the left
  fill(picture, 20, 30, 10, 10, 220);   // light ink on it
  fill(picture, 110, 30, 10, 10, 25);   // dark ink on the light right
  const GreyPicture out = darkOnLight(picture);
  ASSERT_EQ(out.width, 160);
  ASSERT_EQ(out.height, 80);
  auto at = [&out](int x, int y) { return out.pixels[static_cast<std::size_t>(y) * out.width + x]; };
  EXPECT_EQ(at(5, 5), 255 - 30);
  EXPECT_EQ(at(25, 35), 255 - 220);
  EXPECT_EQ(at(150, 5), 255);
  EXPECT_EQ(at(115, 35), 25);
}

TEST(Preparation, EnlargesByWholeFactors) {
  const GreyPicture out = enlarge(blank(31, 17, 200), 3);
  EXPECT_EQ(out.width, 93);
  EXPECT_EQ(out.height, 51);
  EXPECT_EQ(out.pixels.size(), 93u * 51u);
}

}  // namespace
}  // namespace tovek::recognition
