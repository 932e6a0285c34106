// Keyboard shortcuts as they are written, where Tesseract mistakes one thin
// upright stroke for another.
#pragma once

#include <string>

namespace tovek::recognition {

// `word` with the names of keys in it spelt right, where they differ only in
// letters of one thin upright stroke (l, i, I, 1, |): in a shortcut (parts
// joined by "+", such as "(Ctri+S)"), the modifier keys' names; anywhere, a
// function key ("F1l" is F11). Tesseract's English model reads an "l" after
// "Ctr", which no word of its has, as an "i". Other words stay as they are.
std::string withKeyNames(std::string word);

}  // namespace tovek::recognition
