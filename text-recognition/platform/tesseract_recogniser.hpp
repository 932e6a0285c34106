// The recogniser on Linux: Tesseract's LSTM engine with the English model,
// reading the upright picture that libvips prepares for small screen text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/vips_image.hpp"
#include "recognition/services.hpp"

namespace tesseract {
class TessBaseAPI;
}

namespace tovek::recognition {

// One word as Tesseract read it, its box in pixels of the picture read
// (left and top inclusive, right and bottom exclusive).
struct ReadWord {
  std::string text;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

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

// How to prepare an upright picture for Tesseract: enlarge small text and
// turn light-on-dark text dark-on-light.
Preparation choosePreparation(const GreyPicture& upright);

class TesseractRecogniser final : public Recogniser {
 public:
  TesseractRecogniser();
  ~TesseractRecogniser() override;
  // `image` must come from a VipsDecoder.
  std::vector<RecognisedLine> recognise(const DecodedImage& image,
                                        std::uint32_t orientation) override;

 private:
  std::vector<ReadLine> read(const GreyPicture& picture);
  std::unique_ptr<tesseract::TessBaseAPI> api_;  // started on first use
};

}  // namespace tovek::recognition
