// Characters of a word read respelt one by one, their boxes kept.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/tesseract_recogniser.hpp"

namespace tovek::recognition {

// Each character of `word` that `respelling` gives a new text for (from its
// text as read and its box) spelt so; the characters keep their boxes and
// end where their texts now do. Words without boxes of their characters
// stay as they are.
void respellCharacters(
    ReadWord& word,
    const std::function<std::optional<std::string>(std::string_view, const ReadWord::Symbol&)>& respelling);

}  // namespace tovek::recognition
