#include "platform/tesseract_recogniser.hpp"

#include <algorithm>

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace tovek::recognition {

namespace {

// Tesseract's coordinates are 16-bit: no side of the picture it reads may be
// longer than this.
constexpr int kMaxSide = 32767;

// Enlarged pictures are kept below this many pixels, for time.
constexpr std::int64_t kMaxPreparedPixels = std::int64_t{60} << 20;

std::string takeText(char* text) {
  std::string result = text != nullptr ? text : "";
  delete[] text;
  return result;
}

}  // namespace

LineCandidate::LineCandidate(const ReadLine& line, int pictureWidth, int pictureHeight)
    : confidence_(line.confidence / 100.0f), width_(pictureWidth), height_(pictureHeight) {
  for (const ReadWord& word : line.words) {
    if (!text_.empty()) text_ += ' ';
    const std::size_t begin = text_.size();
    text_ += word.text;
    spans_.push_back({begin, text_.size(), word.left, word.top, word.right, word.bottom});
  }
}

std::optional<NormalisedBox> LineCandidate::box(std::size_t begin, std::size_t end) const {
  std::optional<Span> cover;
  for (const Span& span : spans_) {
    if (span.end <= begin || end <= span.begin) continue;
    if (!cover) {
      cover = span;
      continue;
    }
    cover->left = std::min(cover->left, span.left);
    cover->top = std::min(cover->top, span.top);
    cover->right = std::max(cover->right, span.right);
    cover->bottom = std::max(cover->bottom, span.bottom);
  }
  if (!cover) return std::nullopt;
  // The picture read is the upright image enlarged by a whole factor, so
  // dividing by its size normalises to the upright image itself.
  return NormalisedBox{.minX = cover->left / width_,
                       .minY = 1 - cover->bottom / height_,
                       .maxX = cover->right / width_,
                       .maxY = 1 - cover->top / height_};
}

Preparation choosePreparation(const GreyPicture& upright) {
  const std::int64_t pixels = std::int64_t{upright.width} * upright.height;
  const int longest = std::max(upright.width, upright.height);
  int scale = 3;
  while (scale > 1 && (std::int64_t{longest} * scale > kMaxSide ||
                       pixels * scale * scale > kMaxPreparedPixels)) {
    --scale;
  }
  return {.scale = scale, .invert = lightOnDark(upright)};
}

TesseractRecogniser::TesseractRecogniser() = default;

TesseractRecogniser::~TesseractRecogniser() {
  if (api_) api_->End();
}

std::vector<RecognisedLine> TesseractRecogniser::recognise(const DecodedImage& image,
                                                           std::uint32_t orientation) {
  const auto& decoded = dynamic_cast<const VipsDecodedImage&>(image);
  const GreyPicture upright = decoded.upright(orientation);
  if (upright.width > kMaxSide || upright.height > kMaxSide) {
    throw RecognitionError("the image is wider or taller than " + std::to_string(kMaxSide) +
                           " pixels");
  }
  const GreyPicture picture = prepare(upright, choosePreparation(upright));
  std::vector<RecognisedLine> lines;
  for (const ReadLine& line : read(picture)) {
    lines.push_back({std::make_unique<LineCandidate>(line, picture.width, picture.height)});
  }
  return lines;
}

std::vector<ReadLine> TesseractRecogniser::read(const GreyPicture& picture) {
  using tesseract::PageIteratorLevel;
  if (!api_) {
    // Tesseract's OpenMP teams make it several times slower on a small
    // machine; serialising every parallel region keeps it on this thread.
    omp_set_max_active_levels(0);
    // Tesseract and Leptonica talk on standard error; a run says nothing there
    // but its one message.
    setMsgSeverity(L_SEVERITY_NONE);
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const std::vector<std::string> names{"debug_file"};
    const std::vector<std::string> values{"/dev/null"};
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                  false) != 0) {
      throw RecognitionError("Tesseract cannot load its English model");
    }
    // The library's own default reads the page as one block of text; the
    // command-line tool's, fully automatic layout, suits screens.
    api->SetPageSegMode(tesseract::PSM_AUTO);
    api_ = std::move(api);
  }
  api_->SetImage(picture.pixels.data(), picture.width, picture.height, 1, picture.width);
  if (api_->Recognize(nullptr) != 0) throw RecognitionError("Tesseract cannot read the image");

  std::vector<ReadLine> lines;
  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  if (!it || it->Empty(tesseract::RIL_TEXTLINE)) return lines;
  do {
    ReadLine line{.confidence = it->Confidence(tesseract::RIL_TEXTLINE)};
    do {
      ReadWord word{.text = takeText(it->GetUTF8Text(tesseract::RIL_WORD))};
      if (word.text.empty() || !it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top,
                                                &word.right, &word.bottom)) {
        continue;
      }
      line.words.push_back(std::move(word));
    } while (!it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
             it->Next(tesseract::RIL_WORD));
    lines.push_back(std::move(line));
  } while (it->Next(tesseract::RIL_TEXTLINE));
  return lines;
}

}  // namespace tovek::recognition
