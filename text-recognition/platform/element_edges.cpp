#include "platform/element_edges.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace tovek::recognition {

namespace {

bool isDash(std::string_view text) { return text == "-" || text == "\u2013" || text == "\u2014"; }

// Ink wider than tall somewhere in the box: a dash's stroke.
bool holdsFlatStroke(const GreyPicture& picture, const ReadWord::Symbol& box) {
  const std::vector<InkPiece> pieces = inkPieces(picture, box.left, box.top, box.right, box.bottom);
  return std::ranges::any_of(pieces, [](const InkPiece& ink) { return ink.right - ink.left > ink.bottom - ink.top; });
}

}  // namespace

void dropEdgeDash(ReadWord& word, const GreyPicture& picture) {
  if (word.symbols.empty() || word.symbols.back().end != word.text.size()) return;
  // An edge may be read as two dashes in one column ("—-v11.4.2").
  while (word.symbols.size() > 1) {
    const ReadWord::Symbol dash = word.symbols.front();
    if (!isDash(std::string_view(word.text).substr(0, dash.end)) || dash.right - dash.left >= dash.bottom - dash.top ||
        holdsFlatStroke(picture, dash)) {
      return;
    }
    word.symbols.erase(word.symbols.begin());
    for (ReadWord::Symbol& symbol : word.symbols) symbol.end -= dash.end;
    word.text.erase(0, dash.end);
    word.left = std::min(word.right - 1, word.symbols.front().left);
  }
}

}  // namespace tovek::recognition
