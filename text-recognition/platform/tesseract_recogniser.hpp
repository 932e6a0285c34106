// The recogniser on Linux: Tesseract's LSTM engine with the English model,
// reading the upright picture made dark-on-light and enlarged until its text
// is large enough for Tesseract; large pictures are read in two parts on two
// threads.
#pragma once

#include <cctype>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vips_image.hpp"
#include "recognition/services.hpp"

namespace tovek::recognition {

// One word as Tesseract read it, its box in pixels of the picture read
// (left and top inclusive, right and bottom exclusive).
struct ReadWord {
  // One character read: where its text ends in the word's and its box.
  struct Symbol {
    std::size_t end;
    int left, top, right, bottom;
  };
  std::string text;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  // The word's characters in order, when Tesseract gave each its box.
  std::vector<Symbol> symbols;
  // Read again beside a word already read: the part of a word its box
  // missed, unless it joins one.
  bool leftover = false;
  // Tesseract's confidence in the reading (0 to 100).
  float confidence = 100;

  // The text of character `k` (of symbols).
  std::string_view symbolText(std::size_t k) const {
    const std::size_t begin = k == 0 ? 0 : symbols[k - 1].end;
    return std::string_view(text).substr(begin, symbols[k].end - begin);
  }
};

// The middle of `values`, of which there is at least one.
int median(std::vector<int> values);

// Whether `c` is an ASCII letter or digit.
inline bool alphanumeric(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// One text line: its words in reading order and Tesseract's line confidence
// (0 to 100).
struct ReadLine {
  std::vector<ReadWord> words;
  float confidence = 0;
};

// The best reading of one line: its words joined by single spaces; the box of
// a range of that text is the union of the boxes of the words it touches,
// normalised to a picture of pictureWidth × pictureHeight.
class LineCandidate final : public Candidate {
 public:
  LineCandidate(const ReadLine& line, int pictureWidth, int pictureHeight);
  const std::string& text() const override { return text_; }
  float confidence() const override { return confidence_; }
  std::optional<NormalisedBox> box(std::size_t begin, std::size_t end) const override;

 private:
  struct Span {
    std::size_t begin, end;
    int left, top, right, bottom;
  };
  std::string text_;
  float confidence_;
  std::vector<Span> spans_;
  double width_;
  double height_;
};

// The typical height in pixels of the glyphs of a dark-on-light picture (the
// median height of its letter-like ink blobs), 0 when it has none.
double glyphHeight(const GreyPicture& picture);

// The whole-number enlargement that brings glyphs of `glyphHeight` pixels to
// the size Tesseract reads well, within Tesseract's size limits.
int enlargement(double glyphHeight, int width, int height);

// A row between the middle quarters of a dark-on-light `picture` that crosses
// no text, as near as can be to the row that halves its ink, and in the middle
// of its gap; 0 when there is none. Large pictures are read in two parts cut
// there: they then hold about as much text each, and their readings, which
// take time by the text they hold, end together. Rows with the least ink
// qualify when that is no more than a few pixels: a row through a text line
// crosses many strokes, while the gap between lines may still cross vertical
// rules and panel edges.
int splitRow(const GreyPicture& picture);

// One Tesseract engine with its model loaded (tesseract_recogniser.cpp).
class TesseractEngine;

class TesseractRecogniser final : public Recogniser {
 public:
  TesseractRecogniser();
  ~TesseractRecogniser() override;
  // Starts loading the first engine's model on a thread of its own.
  void prepare() override;
  // `image` must come from a VipsDecoder.
  std::vector<RecognisedLine> recognise(const DecodedImage& image,
                                        std::uint32_t orientation) override;

 private:
  std::optional<std::future<std::unique_ptr<TesseractEngine>>> loading_;
};

}  // namespace tovek::recognition
