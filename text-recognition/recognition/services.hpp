// The narrow layer between the recognition program's logic and the services it
// runs on: the standard streams, the image decoder and the text recogniser.
// The real layer lives in platform/; tests drive the logic with a scripted one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/image_format.hpp"

namespace tovek::recognition {

// The standard streams and the end of the process.
class Streams {
 public:
  virtual ~Streams() = default;
  // Reads at most `size` bytes of standard input into `into` and gives how
  // many; 0 at its end.
  virtual std::size_t read(char* into, std::size_t size) = 0;
  // Writes `bytes` in full to standard output (or error) before returning.
  virtual void writeOut(std::string_view bytes) = 0;
  virtual void writeErr(std::string_view bytes) = 0;
  // Ends the process with `status`; never returns.
  [[noreturn]] virtual void exit(int status) = 0;
};

// The first image of an input: its header, then its pixels once decoded.
class DecodedImage {
 public:
  virtual ~DecodedImage() = default;
  // Decodes every pixel; false when the image is damaged.
  virtual bool decodePixels() = 0;
  // Pixel size as stored, before any orientation is applied; both at least 1.
  virtual std::int64_t width() const = 0;
  virtual std::int64_t height() const = 0;
  // The image's TIFF/EXIF orientation code, when it carries one that is an
  // unsigned 32-bit number; any value, not only 1 to 8.
  virtual std::optional<std::uint32_t> orientation() const = 0;
};

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // The first image (page, frame) of `bytes`, read as `format`, with only its
  // header read; null when there is none. `bytes` outlives the image.
  virtual std::unique_ptr<DecodedImage> open(ImageFormat format, std::string_view bytes) = 0;
};

// A box normalised to the upright image: 0 to 1 on both axes, origin at the
// lower-left corner, min never above max.
struct NormalisedBox {
  double minX = 0;
  double minY = 0;
  double maxX = 0;
  double maxY = 0;
};

// The best reading of one recognised line.
class Candidate {
 public:
  virtual ~Candidate() = default;
  // The line's text in UTF-8.
  virtual const std::string& text() const = 0;
  // The reading's confidence, nominally 0 to 1 (not limited here).
  virtual float confidence() const = 0;
  // The box of the characters text()[begin, end) (byte offsets at character
  // boundaries), or nullopt when the recogniser has none. May throw.
  virtual std::optional<NormalisedBox> box(std::size_t begin, std::size_t end) const = 0;
};

// One recognised line; `best` is null when the line has no candidate.
struct RecognisedLine {
  std::unique_ptr<const Candidate> best;
};

// Raised by a recogniser that fails; what() is the error's description.
class RecognitionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Recogniser {
 public:
  virtual ~Recogniser() = default;
  // Begins what recognising needs whatever the image (loading a model), so
  // that it overlaps decoding; called once the input is read, before it is
  // decoded, and at most once. recognise() does without it too.
  virtual void prepare() = 0;
  // Recognises the text of `image` turned upright according to `orientation`
  // (values outside 1 to 8 leave it as stored) and returns its lines in the
  // recogniser's order. Failure raises an error whose what() describes it.
  virtual std::vector<RecognisedLine> recognise(const DecodedImage& image,
                                                std::uint32_t orientation) = 0;
};

struct Services {
  Streams& streams;
  ImageDecoder& decoder;
  Recogniser& recogniser;
};

}  // namespace tovek::recognition
