// Cutting recognised lines into words and turning their normalised boxes into
// pixel boxes of the upright image. Plain code, no platform calls.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "recognition/output.hpp"
#include "recognition/services.hpp"

namespace tovek::recognition {

// lower if value <= lower, else value; then upper if upper < that, else that.
// A not-a-number value passes through unchanged.
double clamp(double value, double lower, double upper);

// Half-open byte range of one word within a line's text.
struct WordRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const WordRange&) const = default;
};

// The maximal runs of non-whitespace characters of `text` (UTF-8), a character
// being an extended grapheme cluster and whitespace meaning that its first code
// point has the Unicode White_Space property.
std::vector<WordRange> wordRanges(std::string_view text);

// `box` in whole pixels of a width × height upright image, origin top-left,
// limited to the image.
Rect pixelRect(const NormalisedBox& box, double width, double height);

// `confidence` limited to 0 to 1 in 32-bit arithmetic.
float limitConfidence(float confidence);

// Every word of `lines`, line by line, each line's words in text order; words
// whose box cannot be had are left out.
std::vector<Word> collectWords(const std::vector<RecognisedLine>& lines, double width,
                               double height);

}  // namespace tovek::recognition
