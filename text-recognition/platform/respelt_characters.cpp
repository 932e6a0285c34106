/*
 * Rebuilds a word's text symbol by symbol from the caller's answers, moving each symbol's end to
 * match.
 */
#include "platform/respelt_characters.hpp"

namespace tovek::recognition {

void respellCharacters(
    ReadWord& word,
    const std::function<std::optional<std::string>(std::string_view, const ReadWord::Symbol&)>& respelling) {
  std::string text;
  text.reserve(word.text.size());
  std::size_t begin = 0;
  bool changed = false;
  for (ReadWord::Symbol& symbol : word.symbols) {
    const std::string_view read = std::string_view(word.text).substr(begin, symbol.end - begin);
    // Saved before `end` is overwritten below, since the next `read` is cut from the old text.
    begin = symbol.end;
    const std::optional<std::string> spelt = respelling(read, symbol);
    text += spelt ? *spelt : std::string(read);
    changed = changed || spelt;
    symbol.end = text.size();
  }
  // With no symbols `text` is empty, and `changed`, still false, keeps the word's text.
  if (changed) word.text = std::move(text);
}

}  // namespace tovek::recognition
