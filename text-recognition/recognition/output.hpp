// The document a recognition run writes: the records Output, Word and Rect and
// their JSON text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tovek::recognition {

// A box in pixels of the upright image, origin at the top-left corner. The
// values are whole numbers held in doubles.
struct Rect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;

  bool operator==(const Rect&) const = default;
};

// One word: a maximal run of non-whitespace characters of one recognised line.
struct Word {
  std::string text;       // UTF-8, never empty, no whitespace character
  Rect rect;
  std::int64_t line = 0;  // index of the recognised line, counting every line
  float confidence = 0;   // the whole line's confidence, 0 to 1

  bool operator==(const Word&) const = default;
};

// The whole document.
struct Output {
  std::int64_t version = 1;
  std::int64_t width = 0;   // of the upright image
  std::int64_t height = 0;
  std::vector<Word> words;  // line by line, each line's words in text order

  bool operator==(const Output&) const = default;
};

// Raised by encode when a record cannot be written as JSON: a float field that
// is not a finite number, or text that is not valid UTF-8.
class EncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The compact JSON text of `output` (UTF-8, no line feed). Either the whole
// document or an EncodingError; never a partial document.
std::string encode(const Output& output);

// Reading the records back, every member required (for consumers and tests;
// the program itself never reads a document). Raise nlohmann::json errors.
void from_json(const nlohmann::json& j, Rect& rect);
void from_json(const nlohmann::json& j, Word& word);
void from_json(const nlohmann::json& j, Output& output);

}  // namespace tovek::recognition
