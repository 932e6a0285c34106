/*
 * Copies or scales a source picture into an output buffer with libyuv. fillFrame stretches it over
 * the whole buffer, while fitFrame takes its size from fittedRect, places it at the top left and
 * blackens what remains.
 */
#include "platform/picture/pixel_fit.hpp"

#include <algorithm>
#include <cmath>

#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

namespace tovek {

namespace {

constexpr std::uint32_t kOpaqueBlack = 0xFF000000;

void place(const PixelView& source, std::uint8_t* target, std::int32_t targetStride,
           std::int32_t width, std::int32_t height) {
  if (source.width == width && source.height == height) {
    libyuv::ARGBCopy(source.data, source.stride, target, targetStride, width, height);
  } else {
    libyuv::ARGBScale(source.data, source.stride, source.width, source.height, target, targetStride,
                      width, height, libyuv::kFilterBilinear);
  }
}

}  // namespace

void fillFrame(const PixelView& source, PixelBuffer& out) {
  place(source, out.bgra.data(), out.stride(), out.width, out.height);
}

Rect fittedRect(double sourceWidth, double sourceHeight, double outWidth, double outHeight) {
  if (sourceWidth <= 0 || sourceHeight <= 0) return {};
  // The smaller ratio lets both sides fit: 1000 × 500 into 640 × 640 scales by 0.64 to 640 × 320.
  const double scale = std::min(outWidth / sourceWidth, outHeight / sourceHeight);
  const double width = std::clamp(std::round(sourceWidth * scale), 1.0, outWidth);
  // A very flat picture could round to no rows: 4000 × 2 into 400 × 400 gives 0.2, raised to 1.
  const double height = std::clamp(std::round(sourceHeight * scale), 1.0, outHeight);
  return {0, 0, width, height};
}

Rect fitFrame(const PixelView& source, PixelBuffer& out) {
  const Rect content = fittedRect(source.width, source.height, out.width, out.height);
  const auto width = static_cast<std::int32_t>(content.width);
  const auto height = static_cast<std::int32_t>(content.height);
  place(source, out.bgra.data(), out.stride(), width, height);
  // Pooled buffers are reused, so the uncovered parts must be painted or an earlier picture would
  // show there.
  if (width < out.width) {
    libyuv::ARGBRect(out.bgra.data(), out.stride(), width, 0, out.width - width, height, kOpaqueBlack);
  }
  if (height < out.height) {
    libyuv::ARGBRect(out.bgra.data(), out.stride(), 0, height, out.width, out.height - height,
                     kOpaqueBlack);
  }
  return content;
}

}  // namespace tovek
