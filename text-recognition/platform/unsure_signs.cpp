/*
 * Erases a line's doubted words of signs in place, keeping the others' order.
 */
#include "platform/unsure_signs.hpp"

#include <algorithm>

namespace tovek::recognition {

namespace {

constexpr float kLeastSignConfidence = 30;

bool signsAlone(const ReadWord& word) {
  // True for an empty text too, so confidence alone then decides.
  return std::none_of(word.text.begin(), word.text.end(), alphanumeric);
}

}  // namespace

void dropUnsureSigns(ReadLine& line) {
  std::erase_if(line.words, [](const ReadWord& word) {
    return signsAlone(word) && word.confidence < kLeastSignConfidence;
  });
}

}  // namespace tovek::recognition
