/*
 * Erases words from a line in place, judging each by its text and box shape alone.
 */
#include "platform/flat_letters.hpp"

#include <cctype>
#include <vector>

namespace tovek::recognition {

namespace {

constexpr double kLeastFlatWidthPerHeight = 1.6;

bool flatLetter(const ReadWord& word) {
  // Size counts bytes, so multi-byte letters stay; a 16 by 10 box goes, 15 by 10 stays.
  return word.text.size() == 1 && std::isalpha(static_cast<unsigned char>(word.text[0])) != 0 &&
         word.right - word.left >= kLeastFlatWidthPerHeight * (word.bottom - word.top);
}

}  // namespace

void dropFlatLetters(ReadLine& line) { std::erase_if(line.words, flatLetter); }

}  // namespace tovek::recognition
