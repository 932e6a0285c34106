#include "recognition/image_input.hpp"

#include <algorithm>
#include <array>

#include "recognition/image_format.hpp"
#include "recognition/limits.hpp"

namespace tovek::recognition {

std::string readImageInput(Streams& streams) {
  std::string input;
  // Reserved at the limit so that the input is never copied while it grows:
  // pages that are never written cost no memory.
  input.reserve(kMaxInputBytes + 1);
  std::array<char, 1 << 16> buffer;
  bool formatChecked = false;
  while (const std::size_t n = streams.read(buffer.data(), buffer.size())) {
    if (n > kMaxInputBytes - input.size()) {
      throw InputRefused("the input is larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB");
    }
    input.append(buffer.data(), n);
    if (!formatChecked && input.size() >= kFormatWindow) {
      if (!formatOf(input)) throw InputRefused(std::string(kCannotDecode));
      formatChecked = true;
    }
  }
  return input;
}

std::unique_ptr<DecodedImage> decodeWithinLimits(ImageDecoder& decoder, std::string_view input) {
  const std::optional<ImageFormat> format = formatOf(input);
  if (!format) throw InputRefused(std::string(kCannotDecode));
  std::unique_ptr<DecodedImage> image;
  try {
    image = decoder.open(*format, input);
  } catch (const std::exception&) {
    // A decoder that raises has found no image, as one that gives none.
  }
  if (!image) throw InputRefused(std::string(kCannotDecode));
  const std::int64_t pixels = image->width() * image->height();
  if (pixels > (isVector(*format) ? kMaxVectorPixels : kMaxRasterPixels)) {
    throw InputRefused(std::string(kCannotDecode));
  }
  if (std::max(image->width(), image->height()) > kMaxSide) {
    // The recogniser's own refusal, given before any pixel is decoded.
    throw InputRefused("vision failed: the image is wider or taller than " +
                       std::to_string(kMaxSide) + " pixels");
  }
  bool decoded = false;
  try {
    decoded = image->decodePixels();
  } catch (const std::exception&) {
  }
  if (!decoded) throw InputRefused(std::string(kCannotDecode));
  return image;
}

}  // namespace tovek::recognition
