/*
 * Checks the JSON text that encode makes from an Output and the reading of that text back through
 * get<Output>. Most tests take sample(), wrap it with oneWord(), change one field and encode it.
 * They then parse the text with nlohmann, compare it with exact characters, or expect
 * EncodingError. Reading failures are a separate case: members are erased from a parsed document,
 * and the conversion has to throw json::exception.
 */
#include "recognition/output.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tovek::recognition {
namespace {

using nlohmann::json;

Output oneWord(Word word) { return {.version = 1, .width = 640, .height = 480, .words = {word}}; }

Word sample() {
  return {.text = "Hello", .rect = {.x = 12, .y = 30, .w = 40, .h = 11}, .line = 2,
          .confidence = 0.75f};
}

TEST(Output, EmptyWordListIsAnEmptyArray) {
  EXPECT_EQ(encode({.version = 1, .width = 10, .height = 20}),
            R"({"version":1,"width":10,"height":20,"words":[]})");
}

TEST(Output, MembersHaveTheirNamesAndTypes) {
  const json doc = json::parse(encode(oneWord(sample())));
  ASSERT_TRUE(doc.is_object());
  // The counts here and below make an added member fail as well as a missing one.
  EXPECT_EQ(doc.size(), 4u);
  EXPECT_TRUE(doc.at("version").is_number_integer());
  EXPECT_EQ(doc.at("version"), 1);
  EXPECT_TRUE(doc.at("width").is_number_integer());
  EXPECT_TRUE(doc.at("height").is_number_integer());
  ASSERT_TRUE(doc.at("words").is_array());
  const json& word = doc.at("words").at(0);
  EXPECT_EQ(word.size(), 4u);
  EXPECT_TRUE(word.at("text").is_string());
  EXPECT_TRUE(word.at("line").is_number_integer());
  EXPECT_TRUE(word.at("confidence").is_number());
  const json& rect = word.at("rect");
  EXPECT_EQ(rect.size(), 4u);
  for (const char* key : {"x", "y", "w", "h"}) EXPECT_TRUE(rect.at(key).is_number()) << key;
  EXPECT_EQ(doc.get<Output>(), oneWord(sample()));
}

TEST(Output, CompactWithoutLineFeed) {
  const std::string text = encode(oneWord(sample()));
  EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos);
}

TEST(Output, WordsKeepTheirOrder) {
  Output output{.version = 1, .width = 5, .height = 5};
  // The texts are in neither rising nor falling order, so sorting in either direction would show.
  for (const char* text : {"zeta", "alpha", "mid"}) output.words.push_back({.text = text});
  const Output back = json::parse(encode(output)).get<Output>();
  EXPECT_EQ(back, output);
}

TEST(Output, EscapedTextReadsBackUnchanged) {
  // The zero byte is appended as a char because a std::string built from a literal stops at the
  // first one. The last text holds a two-byte and a four-byte UTF-8 sequence.
  for (const std::string& text : {std::string("say\"hi\""), std::string("C:\\dir\\file"),
                                 std::string("bell\x07nul") + '\0' + "end", std::string("\x1f\x7f"),
                                 std::string("caf\xC3\xA9\xF0\x9F\x91\x8D")}) {
    Word word = sample();
    word.text = text;
    const std::string encoded = encode(oneWord(word));
    EXPECT_EQ(json::parse(encoded).get<Output>().words.at(0).text, text);
  }
}

TEST(Output, ConfidenceReadsBackToTheSameFloat) {
  for (const float c : {0.95f, 1.0f / 3.0f, 1e-8f, 0.0f, 1.0f, 0.123456789f}) {
    Word word = sample();
    word.confidence = c;
    const json doc = json::parse(encode(oneWord(word)));
    EXPECT_EQ(doc["words"][0]["confidence"].get<float>(), c);
  }
  Word word = sample();
  word.confidence = 0.95f;
  // Widened to double, 0.95f is 0.949999988..., so this asks for the shortest digits that give the
  // float back. The brace also fixes confidence as the word's last member.
  EXPECT_NE(encode(oneWord(word)).find("\"confidence\":0.95}"), std::string::npos);
}

TEST(Output, EveryNonFiniteFloatRefusesTheWholeDocument) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {nan, inf, -inf}) {
    // Fields 0 to 3 are the rect's doubles and 4 is the confidence, whose cast to float keeps NaN
    // and the infinities.
    for (int field = 0; field < 5; ++field) {
      Word word = sample();
      switch (field) {
        case 0: word.rect.x = bad; break;
        case 1: word.rect.y = bad; break;
        case 2: word.rect.w = bad; break;
        case 3: word.rect.h = bad; break;
        default: word.confidence = static_cast<float>(bad); break;
      }
      EXPECT_THROW(encode(oneWord(word)), EncodingError) << field << " " << bad;
    }
  }
}

TEST(Output, TextThatIsNotUtf8IsRefused) {
  Word word = sample();
  // The byte 0xFF occurs nowhere in valid UTF-8.
  word.text = "bad\xFF";
  EXPECT_THROW(encode(oneWord(word)), EncodingError);
}

TEST(Output, ReadingRequiresEveryMember) {
  json doc = json::parse(encode(oneWord(sample())));
  doc["words"][0]["rect"].erase("h");
  EXPECT_THROW(doc.get<Output>(), json::exception);
  // Parsed afresh, so that the missing version is the sole reason for the second exception.
  doc = json::parse(encode(oneWord(sample())));
  doc.erase("version");
  EXPECT_THROW(doc.get<Output>(), json::exception);
}

}  // namespace
}  // namespace tovek::recognition
