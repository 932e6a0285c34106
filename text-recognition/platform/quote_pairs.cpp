#include "platform/quote_pairs.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovek::recognition {

namespace {

// A kind of quote: its straight form and its curly ones, opening and closing.
struct QuoteKind {
  std::string_view straight, opening, closing;
};

constexpr std::array<QuoteKind, 2> kKinds{{{"'", "\u2018", "\u2019"}, {"\"", "\u201c", "\u201d"}}};

// The characters of `word`: its symbols' texts, or its bytes when it has no
// symbols (a character of several bytes then never is a quote of one).
std::vector<std::string> charactersOf(const ReadWord& word) {
  std::vector<std::string> characters;
  for (std::size_t k = 0; k < word.symbols.size(); ++k) characters.emplace_back(word.symbolText(k));
  if (word.symbols.empty()) {
    for (const char c : word.text) characters.emplace_back(1, c);
  }
  return characters;
}

bool quoteOf(const QuoteKind& kind, std::string_view c) {
  return c == kind.straight || c == kind.opening || c == kind.closing;
}

}  // namespace

void pairQuotes(ReadWord& word) {
  std::vector<std::string> characters = charactersOf(word);
  bool changed = false;
  for (const QuoteKind& kind : kKinds) {
    // The first quote after no letter or digit opens; the last before none
    // closes. An apostrophe has them on both sides.
    auto letterAt = [&](std::size_t i) {
      return i < characters.size() && characters[i].size() == 1 && alphanumeric(characters[i][0]);
    };
    std::optional<std::size_t> first, last;
    for (std::size_t i = 0; i < characters.size(); ++i) {
      if (!quoteOf(kind, characters[i])) continue;
      if (!first && (i == 0 || !letterAt(i - 1))) first = i;
      if (!letterAt(i + 1)) last = i;
    }
    if (!first || !last || *last <= *first) continue;
    const bool firstStraight = characters[*first] == kind.straight, lastStraight = characters[*last] == kind.straight;
    if (firstStraight == lastStraight) continue;
    characters[firstStraight ? *last : *first] = std::string(kind.straight);
    changed = true;
  }
  if (!changed) return;
  word.text.clear();
  for (std::size_t i = 0; i < characters.size(); ++i) {
    word.text += characters[i];
    if (!word.symbols.empty()) word.symbols[i].end = word.text.size();
  }
}

}  // namespace tovek::recognition
