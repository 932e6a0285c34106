/*
 * Runs the whole program against scripted streams, decoder and recogniser, and checks the exit
 * status, the exact writes and what the services were asked for. The command-line tests build a
 * run of their own; the others start from a fixture whose input begins as a PNG does. Such a test
 * first scripts the image, the lines and the boxes, then runs the program through a helper that
 * expects either a result, which it reads back from the JSON, or one error line. The doubles keep
 * their records from one run to the next, so each run needs a fresh set.
 */
#include "recognition/text_recognition.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "recognition/output.hpp"
#include "scripted_services.hpp"

namespace tovek::recognition {
namespace {

using nlohmann::json;
using testing::ScriptedCandidate;
using testing::ScriptedRun;

const std::string kUsage = "usage: tovek-text-recognition --version | --stdin\n";
// The eight-byte PNG signature is enough for an input to count as PNG here, since the scripted
// decoder never parses the bytes it gets.
const std::string kPng("\x89PNG\r\n\x1a\n", 8);
// For tests where the position does not matter: it lies inside the image, so no edge is cut. On
// 200 × 100 it becomes x 50, y 25, w 100, h 50.
const NormalisedBox kMiddle{.minX = 0.25, .minY = 0.25, .maxX = 0.75, .maxY = 0.75};

// A run in recognition mode on a 200 × 100 image.
struct Recognition : ::testing::Test {
  ScriptedRun run;
  Recognition() { run.streams.input = kPng + "image bytes"; }

  // Runs the program expecting success and reads the result back from the JSON. The document and
  // its newline must come as two separate writes, with nothing on the error stream.
  Output document() {
    EXPECT_EQ(run.run({"--stdin"}), 0);
    EXPECT_EQ(run.streams.err(), "");
    EXPECT_EQ(run.streams.outWrites.size(), 2u);
    // An ASSERT cannot be used in a function that returns a value, so this return keeps the
    // indexing below within range.
    if (run.streams.outWrites.size() != 2) return {};
    EXPECT_EQ(run.streams.outWrites[1], "\n");
    return json::parse(run.streams.outWrites[0]).get<Output>();
  }

  // Expects status 1, no output at all and a single error write that already holds its newline.
  // The ASSERT leaves only this helper; the calling test goes on.
  void expectFailure(const std::string& message) {
    EXPECT_EQ(run.run({"--stdin"}), 1);
    EXPECT_EQ(run.streams.out(), "");
    ASSERT_EQ(run.streams.errWrites.size(), 1u);
    EXPECT_EQ(run.streams.errWrites[0], message + "\n");
  }

  std::vector<std::string> texts(const Output& output) {
    std::vector<std::string> all;
    for (const Word& w : output.words) all.push_back(w.text);
    return all;
  }
};

// The waiting input is there to be left alone: inputRead turns true on the first read call, even
// one that gives no bytes.
TEST(CommandLine, VersionLineWithoutReadingInput) {
  ScriptedRun run;
  run.streams.input = "an image waiting";
  EXPECT_EQ(run.run({"--version"}), 0);
  EXPECT_EQ(run.streams.out(), "tovek-text-recognition/1\n");
  EXPECT_EQ(run.streams.err(), "");
  EXPECT_FALSE(run.streams.inputRead);
}

TEST(CommandLine, AnythingElseIsTheUsageLine) {
  // Arguments must match exactly: case, number and order all count, and even an empty extra
  // argument is refused.
  const std::vector<std::vector<std::string>> wrong{
      {},          {"--stdin", "--version"}, {"--version", "--stdin"}, {"--VERSION"},
      {"--Stdin"}, {"--version", "extra"},   {"--stdin", ""},          {"-stdin"},
      {""},        {"stdin"},                {"--stdin", "--stdin"}};
  for (const auto& args : wrong) {
    // A fresh run for each case, or the error writes would add up and the count of one would fail.
    ScriptedRun run;
    run.streams.input = "an image waiting";
    EXPECT_EQ(run.run(args), 1);
    EXPECT_EQ(run.streams.out(), "");
    ASSERT_EQ(run.streams.errWrites.size(), 1u);
    EXPECT_EQ(run.streams.errWrites[0], kUsage);
    EXPECT_FALSE(run.streams.inputRead);
  }
}

TEST_F(Recognition, EmptyInputCannotBeDecoded) {
  run.streams.input = "";
  expectFailure("cannot decode the image");
  // The decoder records the bytes before it does anything else, so an unset value proves that open
  // was never called.
  EXPECT_FALSE(run.decoder.bytesSeen);
  EXPECT_EQ(run.recogniser.preparations, 0);
}

// The recogniser gets ready once an input starts as an image does, and only
// once; one that then turns out to be no image finds it started all the same.
TEST_F(Recognition, TheRecogniserPreparesOnceAnInputStartsAsAnImage) {
  document();
  EXPECT_EQ(run.recogniser.preparations, 1);
  ScriptedRun text;
  text.streams.input = "plain text, no image";
  EXPECT_EQ(text.run({"--stdin"}), 1);
  EXPECT_EQ(text.recogniser.preparations, 0);
  ScriptedRun undecodable;
  undecodable.streams.input = kPng;
  // The signature is accepted but open gives null, so the run fails after the recogniser has been
  // prepared.
  undecodable.decoder.none = true;
  EXPECT_EQ(undecodable.run({"--stdin"}), 1);
  EXPECT_EQ(undecodable.recogniser.preparations, 1);
}

TEST_F(Recognition, TheDecoderGetsTheWholeInput) {
  // The explicit length keeps the zero byte, at which a C string would end. With three bytes a
  // read, the 13 bytes come as 3, 3, 3, 3 and 1, so the first read is shorter than the signature.
  run.streams.input = kPng + std::string("\0rest", 5);
  run.streams.readSize = 3;
  document();
  EXPECT_EQ(run.decoder.bytesSeen, run.streams.input);
  EXPECT_EQ(run.decoder.formatSeen, ImageFormat::png);
}

TEST_F(Recognition, NoImageCannotBeDecoded) {
  run.decoder.none = true;
  expectFailure("cannot decode the image");
}

TEST_F(Recognition, ADecoderErrorCannotBeDecoded) {
  // An exception from open has to end in the same message and status as a null image, and its own
  // text must not show.
  run.decoder.raises = true;
  expectFailure("cannot decode the image");
}

TEST_F(Recognition, RecogniserFailureCarriesItsDescription) {
  run.recogniser.failure = "the model is missing";
  expectFailure("vision failed: the model is missing");
}

TEST_F(Recognition, AnImageWithoutTextIsAnEmptyWordList) {
  const Output output = document();
  EXPECT_EQ(output, (Output{.version = 1, .width = 200, .height = 100}));
  // The raw text also fixes the order of the keys and the lack of spaces, which the comparison of
  // parsed values cannot see.
  EXPECT_EQ(run.streams.outWrites[0], R"({"version":1,"width":200,"height":100,"words":[]})");
}

TEST_F(Recognition, MissingOrientationIsOne) {
  document();
  EXPECT_EQ(run.recogniser.orientationSeen, 1u);
}

// Values outside 1 to 8 reach the recogniser as they are and leave the size alone; they are not
// replaced by 1.
TEST_F(Recognition, QuarterTurnsSwapTheSizeAndEveryOrientationPassesUnchanged) {
  // Stored 200 x 100: only 5 to 8 turn it a quarter.
  for (const std::uint32_t orientation : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 4294967295u}) {
    SCOPED_TRACE(orientation);
    const bool quarterTurn = orientation >= 5 && orientation <= 8;
    ScriptedRun turned;
    turned.streams.input = kPng;
    turned.decoder.orientation = orientation;
    EXPECT_EQ(turned.run({"--stdin"}), 0);
    const Output output = json::parse(turned.streams.outWrites.at(0)).get<Output>();
    EXPECT_EQ(output.width, quarterTurn ? 100 : 200);
    EXPECT_EQ(output.height, quarterTurn ? 200 : 100);
    EXPECT_EQ(turned.recogniser.orientationSeen, orientation);
  }
}

TEST_F(Recognition, BoxesAreConvertedOnTheUprightSize) {
  run.decoder.orientation = 6;  // stored 200 × 100, upright 100 × 200
  // On the upright 100 × 200: x = 0.1 × 100 = 10, y = (1 − 0.6) × 200 = 80, and both sides are 20.
  // The stored size would give x 20, y 40, w 40, h 10 instead.
  run.recogniser.addLine("word").withEveryBox({.minX = 0.1, .minY = 0.5, .maxX = 0.3, .maxY = 0.6});
  const Output output = document();
  ASSERT_EQ(output.words.size(), 1u);
  EXPECT_EQ(output.words[0].rect, (Rect{.x = 10, .y = 80, .w = 20, .h = 20}));
}

TEST_F(Recognition, WordsOfALineWithStraySpaces) {
  // The recogniser keeps the candidate and hands out only a wrapper around it, so this reference
  // stays valid and shows after the run which ranges were asked for.
  ScriptedCandidate& line = run.recogniser.addLine("  two  words  ", 0.5f);
  line.withBox("two", {.minX = 0.1, .minY = 0.5, .maxX = 0.2, .maxY = 0.6})
      .withBox("words", {.minX = 0.3, .minY = 0.5, .maxX = 0.5, .maxY = 0.6});
  const Output output = document();
  ASSERT_EQ(output.words.size(), 2u);
  EXPECT_EQ(output.words[0],
            (Word{.text = "two", .rect = {.x = 20, .y = 40, .w = 20, .h = 10}, .line = 0, .confidence = 0.5f}));
  EXPECT_EQ(output.words[1],
            (Word{.text = "words", .rect = {.x = 60, .y = 40, .w = 40, .h = 10}, .line = 0, .confidence = 0.5f}));
  // Boxes were asked for exactly the words' ranges.
  EXPECT_EQ(line.asked, (std::vector<ScriptedCandidate::Range>{{2, 5}, {7, 12}}));
}

// The empty line, the one without a candidate and the one of white space alone take indices 1 to
// 3, so the fifth line has index 4.
TEST_F(Recognition, LinesThatGiveNoWordStillUseUpTheirIndex) {
  run.recogniser.addLine("first").withEveryBox(kMiddle);
  run.recogniser.addLine("");
  run.recogniser.addLineWithoutCandidate();
  run.recogniser.addLine(" \t\xC2\xA0 ");
  run.recogniser.addLine("fifth line").withEveryBox(kMiddle);
  const Output output = document();
  ASSERT_EQ(output.words.size(), 3u);
  EXPECT_EQ(output.words[0].line, 0);
  EXPECT_EQ(output.words[1].line, 4);
  EXPECT_EQ(output.words[2].line, 4);
  EXPECT_EQ(texts(output), (std::vector<std::string>{"first", "fifth", "line"}));
}

TEST_F(Recognition, WordsWithoutABoxAreDroppedAlone) {
  ScriptedCandidate& line = run.recogniser.addLine("keep none raise keep2");
  // "none" has no entry and gives no box, while "raise" throws; either way only that word is lost.
  // "keep" is looked up at its first occurrence, bytes 0 to 4, not inside "keep2".
  line.withBox("keep", kMiddle).withBox("keep2", kMiddle).raisingFor("raise");
  const Output output = document();
  EXPECT_EQ(texts(output), (std::vector<std::string>{"keep", "keep2"}));
  // A range is recorded before box() throws, so all four words count: the failure did not stop the
  // line.
  EXPECT_EQ(line.asked.size(), 4u);
}

// Each edge is limited by itself: "left" runs from −60 to 20 and becomes 0 to 20. "outside" has
// both its x edges limited to 200 and both its y edges to 100, and is kept as a word without area.
TEST_F(Recognition, BoxesPastTheEdgesAreCutBack) {
  run.recogniser.addLine("left right top bottom outside")
      .withBox("left", {.minX = -0.3, .minY = 0.4, .maxX = 0.1, .maxY = 0.6})
      .withBox("right", {.minX = 0.9, .minY = 0.4, .maxX = 1.2, .maxY = 0.6})
      .withBox("top", {.minX = 0.4, .minY = 0.9, .maxX = 0.6, .maxY = 1.5})
      .withBox("bottom", {.minX = 0.4, .minY = -0.2, .maxX = 0.6, .maxY = 0.1})
      .withBox("outside", {.minX = 1.5, .minY = -0.7, .maxX = 1.9, .maxY = -0.2});
  const Output output = document();
  ASSERT_EQ(output.words.size(), 5u);
  EXPECT_EQ(output.words[0].rect, (Rect{.x = 0, .y = 40, .w = 20, .h = 20}));
  EXPECT_EQ(output.words[1].rect, (Rect{.x = 180, .y = 40, .w = 20, .h = 20}));
  EXPECT_EQ(output.words[2].rect, (Rect{.x = 80, .y = 0, .w = 40, .h = 10}));
  EXPECT_EQ(output.words[3].rect, (Rect{.x = 80, .y = 90, .w = 40, .h = 10}));
  EXPECT_EQ(output.words[4].rect, (Rect{.x = 200, .y = 100, .w = 0, .h = 0}));
  for (const Word& w : output.words) {
    EXPECT_GE(w.rect.x, 0);
    EXPECT_GE(w.rect.y, 0);
    EXPECT_LE(w.rect.x + w.rect.w, output.width);
    EXPECT_LE(w.rect.y + w.rect.h, output.height);
  }
}

TEST_F(Recognition, HalfPixelEdgesRoundAwayFromZero) {
  // 0.0625 × 200 = 12.5 and (1 − 0.875) × 100 = 12.5, exactly: both become 13.
  run.recogniser.addLine("half").withEveryBox(
      {.minX = 0.0625, .minY = 0.5, .maxX = 0.5, .maxY = 0.875});
  const Output output = document();
  ASSERT_EQ(output.words.size(), 1u);
  // The width is the difference of the rounded edges, 100 − 13 = 87; rounding 87.5 itself would
  // give 88. The height is likewise 50 − 13 = 37.
  EXPECT_EQ(output.words[0].rect, (Rect{.x = 13, .y = 13, .w = 87, .h = 37}));
}

TEST_F(Recognition, ConfidenceIsLimitedAndSharedByTheLine) {
  run.recogniser.addLine("high too", 1.7f).withEveryBox(kMiddle);
  run.recogniser.addLine("low too", -0.2f).withEveryBox(kMiddle);
  // 0.625 is exact in binary, so it can be compared for equality after the trip through JSON.
  run.recogniser.addLine("fair", 0.625f).withEveryBox(kMiddle);
  const Output output = document();
  ASSERT_EQ(output.words.size(), 5u);
  EXPECT_EQ(output.words[0].confidence, 1.0f);
  EXPECT_EQ(output.words[1].confidence, 1.0f);
  EXPECT_EQ(output.words[2].confidence, 0.0f);
  EXPECT_EQ(output.words[3].confidence, 0.0f);
  EXPECT_EQ(output.words[4].confidence, 0.625f);
}

TEST_F(Recognition, CombinedCharactersAndSeparators) {
  const std::string eAcute = "e\xCC\x81";
  // Three emoji held together by zero-width joiners, which must not split the word as the tab and
  // the no-break space do.
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  run.recogniser.addLine("caf" + eAcute + "\t" + family + "\xC2\xA0" + "ok").withEveryBox(kMiddle);
  const Output output = document();
  EXPECT_EQ(texts(output), (std::vector<std::string>{"caf" + eAcute, family, "ok"}));
}

TEST_F(Recognition, QuotesAndBackslashesRoundTrip) {
  // A raw string, so each backslash is a character of the text. The third word ends in one, which
  // would swallow the closing quote in the JSON if it were not escaped.
  run.recogniser.addLine(R"(say "hi" C:\dir\ \"\\)").withEveryBox(kMiddle);
  const Output output = document();
  EXPECT_EQ(texts(output), (std::vector<std::string>{"say", R"("hi")", R"(C:\dir\)", R"(\"\\)"}));
}

// Limiting leaves a NaN as it is, and one such value fails the whole run: the good word of the
// first line is not written either.
TEST_F(Recognition, NotANumberCannotBeEncoded) {
  run.recogniser.addLine("fine", 0.5f).withEveryBox(kMiddle);
  run.recogniser.addLine("bad", std::numeric_limits<float>::quiet_NaN()).withEveryBox(kMiddle);
  expectFailure("cannot encode the result");
}

TEST_F(Recognition, NotANumberInABoxCannotBeEncoded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  run.recogniser.addLine("bad").withEveryBox({.minX = nan, .minY = 0.1, .maxX = 0.5, .maxY = 0.5});
  expectFailure("cannot encode the result");
}

// Unlike NaN, infinities have an order, so limiting turns them into the image's edges: minY = −inf
// gives a lower edge of +inf, cut to 100.
TEST_F(Recognition, InfiniteBoxEdgesAreLimited) {
  const double inf = std::numeric_limits<double>::infinity();
  run.recogniser.addLine("wide").withEveryBox({.minX = -inf, .minY = -inf, .maxX = inf, .maxY = inf});
  const Output output = document();
  ASSERT_EQ(output.words.size(), 1u);
  EXPECT_EQ(output.words[0].rect, (Rect{.x = 0, .y = 0, .w = 200, .h = 100}));
}

}  // namespace
}  // namespace tovek::recognition
