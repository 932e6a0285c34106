#include "platform/tesseract_recogniser.hpp"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <future>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <string_view>
#include <thread>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "platform/element_edges.hpp"
#include "platform/flat_letters.hpp"
#include "platform/ink_mask.hpp"
#include "platform/key_names.hpp"
#include "platform/line_rereads.hpp"
#include "platform/list_bullets.hpp"
#include "platform/reversed_badges.hpp"
#include "platform/missed_hyphens.hpp"
#include "platform/monospaced_words.hpp"
#include "platform/name_dots.hpp"
#include "platform/number_dots.hpp"
#include "platform/quote_pairs.hpp"
#include "platform/round_zeros.hpp"
#include "platform/row_lines.hpp"
#include "platform/ruled_lines.hpp"
#include "platform/unsure_signs.hpp"
#include "platform/word_gaps.hpp"

namespace tovek::recognition {

namespace {

// Tesseract's coordinates are 16-bit: no side of the picture it reads may be
// longer than this.
constexpr int kMaxSide = 32767;

// Enlargement stops below this many pixels: it costs Tesseract's layout
// analysis time in proportion, and a whole screen must be read in a few
// seconds (a 1920 × 1080 screen is read as it is).
constexpr std::int64_t kMaxEnlargedPixels = std::int64_t{6} << 20;

// Glyphs are enlarged to about this height (the median glyph is about the
// x-height); Tesseract reads poorly below an x-height of about 10 pixels.
// Glyphs of 9 pixels, a 16 px font (the Python documentation at 100 %,
// xterm's 9 × 18), are doubled; from 10 pixels on they are read as they are.
constexpr double kGoodGlyphHeight = 14;

// Pictures of at least this many pixels are read in two parts on two threads;
// smaller ones in one pass.
constexpr std::int64_t kSplitPixels = std::int64_t{3} << 19;

// The rest is read again when it holds at least this many letter-like blobs.
constexpr std::size_t kLeastUnreadBlobs = 3;

// A line read alone costs little, so it is enlarged until its glyphs are at
// least kGoodGlyphHeight, where the whole picture only comes nearest to it
// (glyphs of 10 pixels, xterm's 9 × 18 font, are read as they are), but
// by no more than this, and never beyond kMaxSide.
constexpr int kMaxAloneScale = 4;

// Words of the second reading below this confidence (0 to 100) are dropped:
// what the layout left unread is often the edge of an element.
constexpr float kLeastSecondConfidence = 60;

std::string takeText(char* text) {
  std::string result = text != nullptr ? text : "";
  delete[] text;
  return result;
}

// A letter-like ink blob's height.
struct Blob {
  int height;
};

// The letter-like ink blobs (darker than middle grey; neither specks, nor
// rules and frames, nor pictures) of a dark-on-light picture of `width` ×
// `height` bytes.
std::vector<Blob> letterLikeBlobs(const std::uint8_t* pixels, int width, int height) {
  std::vector<Blob> blobs;
  const OwnedPix ink = inkMask(pixels, width, height);
  if (!ink) return blobs;
  std::unique_ptr<BOXA, void (*)(BOXA*)> boxes(pixConnCompBB(ink.get(), 8),
                                               [](BOXA* b) { boxaDestroy(&b); });
  if (!boxes) return blobs;
  for (int i = 0; i < boxaGetCount(boxes.get()); ++i) {
    l_int32 x, y, w, h;
    if (boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h) != 0) continue;
    if (h >= 4 && h <= 200 && w <= 3 * h && w * h >= 6) blobs.push_back({h});
  }
  return blobs;
}

}  // namespace

// One Tesseract engine with its model loaded, then reading rows of one
// picture.
class TesseractEngine {
 public:
  TesseractEngine() {
    if (api_.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
      throw RecognitionError("Tesseract cannot load its English model");
    }
    // The library's own default reads the page as one block of text; the
    // command-line tool's, fully automatic layout, suits screens.
    api_.SetPageSegMode(tesseract::PSM_AUTO);
    // Text of either polarity arrives dark on light; trying lines inverted
    // would only cost time.
    api_.SetVariable("tessedit_do_invert", "0");
    // Paragraphs are found from the layout alone, not again from the text
    // read: the program gives lines, never paragraphs.
    api_.SetVariable("paragraph_text_based", "0");
  }

  // The text lines of rows [firstRow, endRow), in reading order; boxes in
  // pixels of the whole picture.
  // Then, when the page layout left letter-like ink unread (widely spaced
  // buttons and chips, which it takes for pictures), the rest of the
  // picture read again as sparse text, its lines after the others.
  // `glyph` is the height of the picture's glyphs.
  std::vector<ReadLine> read(const GreyPicture& picture, int firstRow, int endRow, double glyph) {
    glyph_ = glyph;
    top_ = firstRow;
    bottom_ = endRow;
    // The rows as a picture of their own: Tesseract's SetRectangle reads a
    // part of a picture worse than the same part on its own.
    api_.SetImage(picture.pixels.data() + static_cast<std::size_t>(top_) * picture.width,
                  picture.width, bottom_ - top_, 1, picture.width);
    std::vector<ReadLine> lines = recognise(false);
    RowsRead rows = rowsRead(picture, top_, bottom_);
    for (const ReadLine& line : lines) {
      for (const ReadWord& word : line.words) blankRead(word, rows);
    }
    const ReadAlone alone = [&](int left, int top, int right, int bottom) {
      return readAlone(picture, left, top, right, bottom);
    };
    readCutShortWords(lines, rows, alone);
    readLineStarts(lines, rows, alone);
    const GreyPicture& rest = rows.rest;
    if (letterLikeBlobs(rest.pixels.data(), rest.width, rest.height).size() < kLeastUnreadBlobs) {
      return lines;
    }
    api_.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    api_.SetImage(rest.pixels.data(), rest.width, rest.height, 1, rest.width);
    std::vector<ReadLine> more = recognise(true);
    // Leftovers beside a word already read, within a space of it, are the
    // part of it that its box missed, not words of their own: they stay only
    // when they join a word (joinMonospacedWords).
    auto besideRead = [&lines](const ReadWord& extra) {
      return std::any_of(lines.begin(), lines.end(), [&extra](const ReadLine& line) {
        return std::any_of(line.words.begin(), line.words.end(), [&extra](const ReadWord& word) {
          const int space = word.bottom - word.top;
          return extra.top < word.bottom && word.top < extra.bottom &&
                 extra.left < word.right + space && word.left - space < extra.right;
        });
      });
    };
    for (ReadLine& line : more) {
      for (ReadWord& word : line.words) word.leftover = besideRead(word);
      if (!line.words.empty()) lines.push_back(std::move(line));
    }
    return lines;
  }

 private:
  // The words of the box from (left, top) to (right, bottom) of `picture`
  // read as one line, on a margin of ground as wide as the box is tall,
  // enlarged as kMaxAloneScale tells; boxes in pixels of `picture`.
  std::vector<ReadWord> readAlone(const GreyPicture& picture, int left, int top, int right, int bottom) {
    const int margin = bottom - top;
    GreyPicture box{.width = right - left + 2 * margin, .height = bottom - top + 2 * margin};
    box.pixels.assign(static_cast<std::size_t>(box.width) * box.height, std::uint8_t{255});
    for (int y = top; y < bottom; ++y) {
      std::copy_n(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width + left, right - left,
                  box.pixels.data() + static_cast<std::size_t>(y - top + margin) * box.width + margin);
    }
    const int firstRow = top_;
    top_ = top - margin;
    left_ = left - margin;
    scale_ = glyph_ > 0 ? std::clamp(static_cast<int>(std::ceil(kGoodGlyphHeight / glyph_)), 1, kMaxAloneScale)
                        : 1;
    while (scale_ > 1 && std::max(box.width, box.height) * scale_ > kMaxSide) --scale_;
    if (scale_ > 1) box = enlarge(box, scale_);
    api_.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api_.SetImage(box.pixels.data(), box.width, box.height, 1, box.width);
    std::vector<ReadWord> words;
    for (ReadLine& line : recognise(false)) std::move(line.words.begin(), line.words.end(), std::back_inserter(words));
    top_ = firstRow;
    left_ = 0;
    scale_ = 1;
    return words;
  }

  // A box of the picture set placed in the picture read.
  void place(int& left, int& top, int& right, int& bottom) const {
    left = left / scale_ + left_;
    top = top / scale_ + top_;
    right = (right + scale_ - 1) / scale_ + left_;
    bottom = (bottom + scale_ - 1) / scale_ + top_;
  }

  // The lines of the picture set; of a second pass, only words with a
  // letter or digit read with some confidence.
  std::vector<ReadLine> recognise(bool second) {
    if (api_.Recognize(nullptr) != 0) throw RecognitionError("Tesseract cannot read the image");
    std::vector<ReadLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
    if (!it || it->Empty(tesseract::RIL_TEXTLINE)) return lines;
    // Word by word, a line starting where Tesseract's does: asking at each
    // word whether it ends its line would walk the page twice.
    std::optional<ReadLine> line;
    // A first reading keeps its lines as Tesseract found them; a second
    // one only lines that kept a word.
    auto keepLine = [&] {
      if (line && (!second || !line->words.empty())) lines.push_back(std::move(*line));
    };
    do {
      if (!line || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
        keepLine();
        line = ReadLine{.confidence = it->Confidence(tesseract::RIL_TEXTLINE)};
      }
      ReadWord word{.text = withKeyNames(takeText(it->GetUTF8Text(tesseract::RIL_WORD))),
                    .confidence = it->Confidence(tesseract::RIL_WORD)};
      const bool wanted =
          !second || (word.confidence >= kLeastSecondConfidence &&
                      std::any_of(word.text.begin(), word.text.end(), alphanumeric));
      // A "word" of no text is a region the layout gave up on (a column of
      // prompts and output lines in a code block): it is not read, and the
      // second reading looks at it again.
      const bool blank = std::all_of(word.text.begin(), word.text.end(), [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) != 0;
      });
      if (wanted && !blank &&
          it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom)) {
        place(word.left, word.top, word.right, word.bottom);
        word.symbols = symbolsOf(*it, word.text.size());
        line->words.push_back(std::move(word));
      }
    } while (it->Next(tesseract::RIL_WORD));
    keepLine();
    return lines;
  }

  // The characters of the word at `word`, or none when their texts do not
  // add up to the word's `length` bytes.
  std::vector<ReadWord::Symbol> symbolsOf(const tesseract::ResultIterator& word, std::size_t length) {
    std::vector<ReadWord::Symbol> symbols;
    tesseract::ResultIterator symbol(word);
    std::size_t end = 0;
    do {
      end += takeText(symbol.GetUTF8Text(tesseract::RIL_SYMBOL)).size();
      ReadWord::Symbol s{.end = end};
      if (!symbol.BoundingBox(tesseract::RIL_SYMBOL, &s.left, &s.top, &s.right, &s.bottom)) return {};
      place(s.left, s.top, s.right, s.bottom);
      symbols.push_back(s);
    } while (!symbol.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) &&
             symbol.Next(tesseract::RIL_SYMBOL));
    if (end != length) return {};
    return symbols;
  }

  tesseract::TessBaseAPI api_;
  // The height of the picture's glyphs, for the lines read alone.
  double glyph_ = 0;
  // Where the picture set lies in the picture read, and how many times
  // larger it is.
  int scale_ = 1;
  int left_ = 0;
  int top_ = 0;
  int bottom_ = 0;
};

namespace {

// An engine loading on a thread of its own. Loading the model takes about as
// long as preparing a whole screen, and most of a small picture's run; this
// way it overlaps the preparation.
using LoadingEngine = std::future<std::unique_ptr<TesseractEngine>>;

LoadingEngine loadEngine() {
  return std::async(std::launch::async, [] { return std::make_unique<TesseractEngine>(); });
}

// Whether a picture of `pixels` is read in two parts, when it has a row to cut.
bool largeForOneThread(std::int64_t pixels) {
  return pixels >= kSplitPixels && std::thread::hardware_concurrency() > 1;
}

// Reads a picture in one pass, or a large one in two parts, upper and lower,
// cut at a row free of ink, each on its own thread when the machine has more
// than one core: one Tesseract engine keeps to one thread (serial_openmp.hpp).
// The upper part's lines come first. `first` reads the one pass or the lower
// part; `second`, loaded now if not yet, the upper part.
std::vector<ReadLine> readPicture(const GreyPicture& picture, double glyph, LoadingEngine first,
                                  std::optional<LoadingEngine> second) {
  const int cut =
      largeForOneThread(std::int64_t{picture.width} * picture.height) ? splitRow(picture) : 0;
  if (cut == 0) return first.get()->read(picture, 0, picture.height, glyph);
  auto upper = std::async(std::launch::async, [&picture, glyph, cut, &second] {
    return (second ? second->get() : std::make_unique<TesseractEngine>())->read(picture, 0, cut, glyph);
  });
  std::vector<ReadLine> lines = first.get()->read(picture, cut, picture.height, glyph);
  std::vector<ReadLine> all = upper.get();
  std::move(lines.begin(), lines.end(), std::back_inserter(all));
  return all;
}

}  // namespace

int median(std::vector<int> values) {
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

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

double glyphHeight(const GreyPicture& picture) {
  std::vector<int> heights;
  for (const Blob& blob : letterLikeBlobs(picture.pixels.data(), picture.width, picture.height)) {
    heights.push_back(blob.height);
  }
  return heights.empty() ? 0 : median(std::move(heights));
}

int enlargement(double glyphHeight, int width, int height) {
  int scale = 1;
  if (glyphHeight > 0) scale = std::clamp(static_cast<int>(kGoodGlyphHeight / glyphHeight + 0.5), 1, 4);
  const std::int64_t pixels = std::int64_t{width} * height;
  while (scale > 1 && (std::int64_t{std::max(width, height)} * scale > kMaxSide ||
                       pixels * scale * scale > kMaxEnlargedPixels)) {
    --scale;
  }
  return scale;
}

int splitRow(const GreyPicture& picture) {
  std::vector<long> counts(static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
    counts[static_cast<std::size_t>(y)] =
        std::count_if(row, row + picture.width, isInk);
  }
  const int first = picture.height / 4, last = picture.height - picture.height / 4;
  if (first >= last) return 0;
  const long least = *std::min_element(counts.begin() + first, counts.begin() + last);
  if (least > std::max(2, picture.width / 200)) return 0;
  const long total = std::accumulate(counts.begin(), counts.end(), 0L);
  int middle = picture.height / 2;
  if (total > 0) {
    middle = 0;
    for (long above = counts[0]; 2 * above < total; above += counts[static_cast<std::size_t>(middle)]) {
      ++middle;
    }
  }
  int best = -1;
  for (int y = first; y < last; ++y) {
    if (counts[static_cast<std::size_t>(y)] == least &&
        (best < 0 || std::abs(y - middle) < std::abs(best - middle))) {
      best = y;
    }
  }
  int top = best, bottom = best + 1;
  while (top > first && counts[static_cast<std::size_t>(top - 1)] == least) --top;
  while (bottom < last && counts[static_cast<std::size_t>(bottom)] == least) ++bottom;
  return (top + bottom) / 2;
}

TesseractRecogniser::TesseractRecogniser() = default;

// Waits for a model still loading.
TesseractRecogniser::~TesseractRecogniser() = default;

void TesseractRecogniser::prepare() {
  if (!loading_) loading_ = loadEngine();
}

std::vector<RecognisedLine> TesseractRecogniser::recognise(const DecodedImage& image,
                                                           std::uint32_t orientation) {
  const auto& decoded = dynamic_cast<const VipsDecodedImage&>(image);
  // The engines load while the image is decoded and the picture prepared;
  // the second one too of a picture that is large, or would be once
  // enlarged by two: loaded only once the picture is cut, it would hold up
  // the part it reads by most of a tenth of a second. A picture read as it
  // is and in one part leaves it unused.
  LoadingEngine first = loading_ ? std::move(*loading_) : loadEngine();
  loading_.reset();
  std::optional<LoadingEngine> second;
  GreyPicture picture = [&] {
    const RgbPicture upright = decoded.upright(orientation);
    if (largeForOneThread(std::int64_t{4} * upright.width * upright.height)) second = loadEngine();
    return darkOnLight(upright);
  }();
  if (picture.width > kMaxSide || picture.height > kMaxSide) {
    throw RecognitionError("the image is wider or taller than " + std::to_string(kMaxSide) +
                           " pixels");
  }
  reverseBadges(picture);
  const double glyph = glyphHeight(picture);
  eraseRuledLines(picture, glyph);
  const int scale = enlargement(glyph, picture.width, picture.height);
  picture = enlarge(picture, scale);
  std::vector<RecognisedLine> lines;
  std::vector<ReadLine> read = readPicture(picture, glyph * scale, std::move(first), std::move(second));
  joinRowsCutIntoColumns(read, picture);
  for (ReadLine& line : read) {
    for (ReadWord& word : line.words) {
      readRoundZeros(word, picture);
      readNumberDots(word, picture);
      readDotRows(word, picture, glyph * scale);
      readColons(word, picture);
      readMissedHyphens(word, picture);
      dropInklessFullStop(word, picture);
      dropEdgeDash(word, picture);
      pairQuotes(word);
    }
    splitRunTogetherWords(line, picture);
    joinMonospacedWords(line, picture);
    std::erase_if(line.words, [](const ReadWord& word) { return word.leftover; });
    // After joining: a name's full stop is often read as a word's first sign.
    for (ReadWord& word : line.words) readNameDots(word, picture);
    joinCloseWords(line);
    dropListBullets(line, picture);
    dropUnsureSigns(line);
    dropFlatLetters(line);
    lines.push_back({std::make_unique<LineCandidate>(line, picture.width, picture.height)});
  }
  return lines;
}

}  // namespace tovek::recognition
