#include "platform/unsure_signs.hpp"

#include <algorithm>
#include <cctype>

namespace tovek::recognition {

namespace {

constexpr float kLeastSignConfidence = 30;

bool signsAlone(const ReadWord& word) {
  return std::none_of(word.text.begin(), word.text.end(),
                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

void dropUnsureSigns(ReadLine& line) {
  std::erase_if(line.words, [](const ReadWord& word) {
    return signsAlone(word) && word.confidence < kLeastSignConfidence;
  });
}

}  // namespace tovek::recognition
