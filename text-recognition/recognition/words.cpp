/*
 * Cuts recognised lines into words, each with its pixel box, line index and confidence.
 * collectWords drives the work: wordRanges finds the words from ICU's grapheme cluster boundaries,
 * the line's candidate gives a normalised box for each range, and pixelRect scales and flips that
 * box. Offsets are UTF-8 byte offsets into the same line text throughout, so a range serves box()
 * and substr() unchanged.
 */
#include "recognition/words.hpp"

#include <cmath>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace tovek::recognition {

double clamp(double value, double lower, double upper) {
  // A NaN fails both comparisons and comes out as it is, to be refused when the document is
  // encoded. Using <= rather than < also turns a rounded -0.0 into a plain 0.
  const double t = value <= lower ? lower : value;
  return upper < t ? upper : t;
}

namespace {

bool startsWithWhiteSpace(std::string_view text, std::size_t at) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  auto i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(bytes, i, length, c);
  // U8_NEXT leaves c negative for ill-formed bytes, which therefore count as part of a word.
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// Ends (byte offsets) of the extended grapheme clusters of `text`, in order.
std::vector<std::size_t> clusterEnds(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, decltype(&utext_close)> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status),
      &utext_close);
  std::unique_ptr<icu::BreakIterator> clusters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // ICU calls do nothing once status holds a failure, so one check covers both calls above.
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU: ") + u_errorName(status));
  clusters->setText(utext.get(), status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU: ") + u_errorName(status));
  std::vector<std::size_t> ends;
  clusters->first();
  // Over a UTF-8 UText the iterator reports byte offsets. The boundary at 0 from first() is not an
  // end and is skipped; empty text gives no ends.
  for (auto end = clusters->next(); end != icu::BreakIterator::DONE; end = clusters->next()) {
    ends.push_back(static_cast<std::size_t>(end));
  }
  return ends;
}

}  // namespace

std::vector<WordRange> wordRanges(std::string_view text) {
  std::vector<WordRange> words;
  std::size_t begin = 0;
  bool inWord = false;
  std::size_t start = 0;
  for (const std::size_t end : clusterEnds(text)) {
    const bool space = startsWithWhiteSpace(text, start);
    if (space && inWord) words.push_back({begin, start});
    if (!space && !inWord) begin = start;
    inWord = !space;
    start = end;
  }
  // A word that reaches the end of the text has no whitespace after it to close it. For "ab  c"
  // the loop pushes {0, 2} and this line adds {4, 5}.
  if (inWord) words.push_back({begin, text.size()});
  return words;
}

Rect pixelRect(const NormalisedBox& box, double width, double height) {
  // std::round rounds halves away from zero. The order matters for the exact
  // values: 1 − max first, then the product, the rounding, the limiting.
  const double left = clamp(std::round(box.minX * width), 0, width);
  // The y axis flips, so the top comes from maxY: with height 200, minY 0.7 and maxY 0.9 give top
  // 20, bottom 60 and h 40.
  const double top = clamp(std::round((1 - box.maxY) * height), 0, height);
  const double right = clamp(std::round(box.maxX * width), 0, width);
  const double bottom = clamp(std::round((1 - box.minY) * height), 0, height);
  return {.x = left, .y = top, .w = right - left, .h = bottom - top};
}

float limitConfidence(float confidence) {
  const float t = confidence <= 0.0f ? 0.0f : confidence;
  return 1.0f < t ? 1.0f : t;
}

std::vector<Word> collectWords(const std::vector<RecognisedLine>& lines, double width,
                               double height) {
  std::vector<Word> words;
  std::int64_t index = 0;
  for (const RecognisedLine& line : lines) {
    // Counted before the skip below, so a line without a candidate still uses up its index.
    const std::int64_t lineIndex = index++;
    if (!line.best) continue;
    const Candidate& candidate = *line.best;
    const std::string& text = candidate.text();
    for (const WordRange& range : wordRanges(text)) {
      std::optional<NormalisedBox> box;
      try {
        box = candidate.box(range.begin, range.end);
      } catch (...) {
        // A box the recogniser cannot give drops the word, silently.
      }
      if (!box) continue;
      words.push_back({.text = text.substr(range.begin, range.end - range.begin),
                       .rect = pixelRect(*box, width, height),
                       .line = lineIndex,
                       .confidence = limitConfidence(candidate.confidence())});
    }
  }
  return words;
}

}  // namespace tovek::recognition
