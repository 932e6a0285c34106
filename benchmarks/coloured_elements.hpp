// A rendered set of the coloured parts of screens, for the recognition
// benchmark: status and title bars, buttons, badges and chips, selected list
// rows, gradient banners and coloured text, in DejaVu, Liberation and Noto at
// 10 to 16 px, some with subpixel colour fringes.
#pragma once

#include <string>
#include <vector>

namespace tovek::benchmarks {

struct ElementPicture {
  std::string kind;
  std::string description;          // font, size, fringes
  std::vector<std::string> convert; // ImageMagick's convert arguments, output name to append
  std::vector<std::string> truth;   // the words drawn
};

// The element kinds in the order the benchmark prints them.
std::vector<std::string> elementKinds();

// `perKind` pictures of every kind, the same ones on every run; their words
// are taken in turn from `lines`.
std::vector<ElementPicture> colouredElementPictures(const std::vector<std::string>& lines,
                                                    int perKind);

}  // namespace tovek::benchmarks
