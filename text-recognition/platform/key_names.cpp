#include "platform/key_names.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace tovek::recognition {

namespace {

constexpr std::string_view kThinStrokes = "liI1|";

constexpr std::array<std::string_view, 8> kModifiers = {"Ctrl", "Alt",  "Shift", "Super",
                                                         "Cmd",  "Meta", "AltGr", "Fn"};

bool thin(char c) { return kThinStrokes.find(c) != std::string_view::npos; }

// Whether `part` is `name` but for thin strokes taken for each other.
bool misread(std::string_view part, std::string_view name) {
  return part.size() == name.size() &&
         std::equal(part.begin(), part.end(), name.begin(),
                    [](char a, char b) { return a == b || (thin(a) && thin(b)); });
}

// Spells a function key's name right: "F" and one or two digits, thin
// strokes among them read as letters.
void functionKey(std::string& word, std::size_t begin, std::size_t end) {
  const std::size_t length = end - begin;
  if (length < 2 || length > 3 || word[begin] != 'F') return;
  bool digit = false;
  for (std::size_t i = begin + 1; i < end; ++i) {
    if (std::isdigit(static_cast<unsigned char>(word[i])) == 0 && !thin(word[i])) return;
    digit = digit || std::isdigit(static_cast<unsigned char>(word[i])) != 0;
  }
  if (!digit) return;
  for (std::size_t i = begin + 1; i < end; ++i) {
    if (thin(word[i])) word[i] = '1';
  }
}

}  // namespace

std::string withKeyNames(std::string word) {
  const bool shortcut = word.find('+') != std::string::npos;
  // Each part between "+" and the word's brackets.
  std::size_t begin = word.find_first_not_of("([");
  while (begin != std::string::npos && begin < word.size()) {
    std::size_t end = word.find('+', begin);
    if (end == std::string::npos) end = word.find_last_not_of(")].,;:") + 1;
    if (end <= begin) break;
    if (shortcut) {
      const std::string_view part(word.data() + begin, end - begin);
      for (const std::string_view name : kModifiers) {
        if (misread(part, name)) std::copy(name.begin(), name.end(), word.begin() + begin);
      }
    }
    functionKey(word, begin, end);
    begin = end + 1;
  }
  return word;
}

}  // namespace tovek::recognition
