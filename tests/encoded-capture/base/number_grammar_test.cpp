/*
 * Holds the number parsers to a narrow grammar: the whole text must be a number, with no blanks
 * around it, or the result is empty. Tables fix the accepted forms and the range limits, one test
 * switches the process locale, and a last one feeds in random text. The parsers share no state
 * with each other, but the locale test changes state of the whole process and has to put it back.
 */
#include "base/number_grammar.hpp"

#include <clocale>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace tovek {
namespace {

TEST(NumberGrammar, SignedIntegers) {
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 0}, {"+5", 5}, {"-5", -5}, {"007", 7}, {"-0", 0},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"+-1", std::nullopt},
      {"--1", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"0x10", std::nullopt},
      {"1.0", std::nullopt}, {"1e3", std::nullopt}, {"1_000", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // ARABIC-INDIC DIGIT ONE is not an ASCII digit
  };
  for (const auto& c : cases) EXPECT_EQ(parseSigned64(c.text), c.value) << '"' << c.text << '"';
}

// A minus sign is judged by the value behind it: "-0" and "-00" give 0, while "-1" is refused
// rather than wrapped to 4294967295.
TEST(NumberGrammar, UnsignedIntegersAcceptMinusOnlyForZero) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"+5", 5u}, {"-0", 0u}, {"-00", 0u}, {"4294967295", 4294967295u},
      {"4294967296", std::nullopt}, {"-1", std::nullopt}, {" 5", std::nullopt},
      {"5 ", std::nullopt}, {"0x5", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseUnsigned32(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberGrammar, FloatsAsTheCLibraryReadsThem) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"0", 0.0}, {"2.5", 2.5}, {"-0.5", -0.5}, {"1e2", 100.0}, {"+3.", 3.0}, {".5", 0.5},
      {"0x1p4", 16.0}, {"0X1.8p1", 3.0},
      {"", std::nullopt}, {" 1", std::nullopt}, {"\t1", std::nullopt}, {"\n1", std::nullopt},
      {"\v1", std::nullopt}, {"\f1", std::nullopt}, {"\r1", std::nullopt}, {"1 ", std::nullopt},
      {"1,5", std::nullopt}, {"abc", std::nullopt}, {"1e", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseFloat(c.text), c.value) << '"' << c.text << '"';
  EXPECT_TRUE(std::isinf(*parseFloat("inf")));
  // NaN is unequal to itself, so it could not be a row of the table above.
  EXPECT_TRUE(std::isnan(*parseFloat("nan")));
}

TEST(NumberGrammar, FloatsIgnoreTheProcessLocale) {
  // A locale with a decimal comma must not change what "2.5" means.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string behind the returned pointer.
  const std::string saved = previous ? previous : "C";
  int tried = 0;
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name) == nullptr) continue;
    ++tried;
    EXPECT_EQ(parseFloat("2.5"), 2.5) << name;
    EXPECT_EQ(parseFloat("2,5"), std::nullopt) << name;
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (tried == 0) GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/setup.sh makes de_DE.UTF-8)";
}

// Random text never crashes the parsers, and whatever they accept reads back.
TEST(NumberGrammar, RandomTextNeverCrashes) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(20261216);
  const std::string alphabet = "0123456789+-.eExXpP \tinfa\xff";
  for (int round = 0; round < 200000; ++round) {
    // Lengths run from 0 to 11, so the empty text is tried too.
    std::string text(random() % 12, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    if (const auto value = parseSigned64(text)) {
      EXPECT_EQ(parseSigned64(std::to_string(*value)), value);
    }
    if (const auto value = parseUnsigned32(text)) {
      EXPECT_EQ(parseUnsigned32(std::to_string(*value)), value);
    }
    // The result is dropped: this call is there to show that the parser returns at all.
    parseFloat(text);
  }
}

}  // namespace
}  // namespace tovek
