// libvips: the first image of the input bytes, decoded, and the grey picture
// that the recogniser reads, turned upright and prepared for small screen text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "recognition/services.hpp"

namespace tovek::recognition {

// An 8-bit grey picture, rows top to bottom, `width` bytes a row.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Whether a pixel of the grey picture read is ink: dark text on a light ground.
constexpr bool isInk(std::uint8_t value) { return value < 128; }

// An 8-bit sRGB picture, rows top to bottom, red, green and blue bytes for
// each pixel.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

class VipsDecoder final : public ImageDecoder {
 public:
  // Opens the image with the loader of `format` alone; its header only.
  std::unique_ptr<DecodedImage> open(ImageFormat format, std::string_view bytes) override;
};

class VipsDecodedImage final : public DecodedImage {
 public:
  struct Pixels;  // the libvips image, kept out of this header
  explicit VipsDecodedImage(std::unique_ptr<Pixels> pixels);
  ~VipsDecodedImage() override;

  bool decodePixels() override;
  std::int64_t width() const override;
  std::int64_t height() const override;
  std::optional<std::uint32_t> orientation() const override { return orientation_; }

  // The image turned upright by `orientation` (values outside 1 to 8: as
  // stored), any transparency laid on white, as 8-bit sRGB. Raises
  // RecognitionError when libvips fails.
  RgbPicture upright(std::uint32_t orientation) const;

 private:
  std::unique_ptr<Pixels> pixels_;
  std::optional<std::uint32_t> orientation_;
};

// `picture` as dark text on a light ground, whatever the colours of its text
// and grounds: each pixel is as dark as it differs in colour from the ground
// around it, relative to the strongest such difference close by. The ground
// is estimated locally, so bars, buttons, chips, highlighted rows and
// gradients each keep their own (see groundOfRegions).
GreyPicture darkOnLight(const RgbPicture& picture);

// `picture` enlarged `scale` times on both sides (bicubic). Raises
// RecognitionError when libvips fails.
GreyPicture enlarge(const GreyPicture& picture, int scale);

}  // namespace tovek::recognition
