/*
 * Turns the output records into one compact JSON text and reads them back. Encoding first builds a
 * JSON tree that keeps its members in the order they are assigned, with floats passing a
 * finiteness check on the way, and serialises it only once it is complete. Reading runs the other
 * way through the from_json overloads, which nlohmann::json finds by argument-dependent lookup:
 * the one for Output reaches the one for Word, which reaches the one for Rect.
 */
#include "recognition/output.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace tovek::recognition {

namespace {

using Json = nlohmann::ordered_json;

double finite(double value) {
  // dump() would write a NaN or an infinity as null without raising anything, so they are stopped
  // here.
  if (!std::isfinite(value)) throw EncodingError("a float field is not a finite number");
  return value;
}

// A float as the double of its shortest decimal form, so that the document
// says 0.95 rather than 0.949999988079071 and still reads back to the same float.
double shortestDouble(float value) {
  finite(value);
  char text[32];
  // Without a format, to_chars gives the fewest digits that read back to the same float; one byte
  // is held back for the terminator strtod needs.
  const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, value);
  *end = '\0';
  return std::strtod(text, nullptr);
}

Json toJson(const Rect& rect) {
  Json j = Json::object();
  j["x"] = finite(rect.x);
  j["y"] = finite(rect.y);
  j["w"] = finite(rect.w);
  j["h"] = finite(rect.h);
  return j;
}

Json toJson(const Word& word) {
  Json j = Json::object();
  j["text"] = word.text;
  j["rect"] = toJson(word.rect);
  j["line"] = word.line;
  j["confidence"] = shortestDouble(word.confidence);
  return j;
}

}  // namespace

std::string encode(const Output& output) {
  Json j = Json::object();
  j["version"] = output.version;
  j["width"] = output.width;
  j["height"] = output.height;
  Json words = Json::array();
  for (const Word& word : output.words) words.push_back(toJson(word));
  j["words"] = std::move(words);
  try {
    return j.dump();
  } catch (const nlohmann::json::exception& error) {
    throw EncodingError(error.what());  // text that is not valid UTF-8
  }
}

void from_json(const nlohmann::json& j, Rect& rect) {
  // at() throws on a missing member, and the record is assigned only after every member was read,
  // so a failure leaves it unchanged.
  rect = {.x = j.at("x").get<double>(),
          .y = j.at("y").get<double>(),
          .w = j.at("w").get<double>(),
          .h = j.at("h").get<double>()};
}

void from_json(const nlohmann::json& j, Word& word) {
  word = {.text = j.at("text").get<std::string>(),
          .rect = j.at("rect").get<Rect>(),
          .line = j.at("line").get<std::int64_t>(),
          .confidence = j.at("confidence").get<float>()};
}

void from_json(const nlohmann::json& j, Output& output) {
  output = {.version = j.at("version").get<std::int64_t>(),
            .width = j.at("width").get<std::int64_t>(),
            .height = j.at("height").get<std::int64_t>(),
            .words = j.at("words").get<std::vector<Word>>()};
}

}  // namespace tovek::recognition
