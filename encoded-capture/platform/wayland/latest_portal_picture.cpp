/*
 * Each arriving picture becomes an output-sized buffer with I420 planes, of which only the newest
 * waits to be taken. `receive` borrows a buffer from the pool, chooses the source pixels by mode,
 * scales, reorders and converts them, and takes the mutex only to publish. `takeFresh` moves the
 * picture out under the same mutex but leaves the two rectangles, so they still describe the
 * newest picture once it is gone.
 */
#include "platform/wayland/latest_portal_picture.hpp"

#include <algorithm>
#include <cmath>

#include <libyuv/convert_argb.h>

#include "platform/i420_conversion.hpp"
#include "platform/picture/pixel_fit.hpp"

namespace tovek {

Rect sourceArea(double displayWidth, double displayHeight, const std::optional<Rect>& sourceRect) {
  if (!sourceRect) return {0, 0, displayWidth, displayHeight};
  // Whole points: a fractional rectangle is widened to the points it touches.
  const double left = std::clamp(std::floor(sourceRect->x), 0.0, displayWidth);
  const double top = std::clamp(std::floor(sourceRect->y), 0.0, displayHeight);
  // The lower bound `left` keeps the width from going negative when the rectangle lies outside the
  // display. For x 10.4 and width 20.2, left is 10 and right is ceil(30.6) = 31, so 21 points are
  // selected.
  const double right = std::clamp(std::ceil(sourceRect->x + sourceRect->width), left, displayWidth);
  const double bottom = std::clamp(std::ceil(sourceRect->y + sourceRect->height), top, displayHeight);
  return {left, top, right - left, bottom - top};
}

namespace {

FramePool outputPool(std::int32_t width, std::int32_t height, int depth) {
  return FramePool(
      [width, height] {
        auto buffer = std::make_unique<PixelBuffer>(width, height);
        buffer->i420 = std::make_unique<I420Picture>(width, height);
        return buffer;
      },
      depth);
}

}  // namespace

// The starting rectangles cover the whole area and the whole output, which is what `takeFresh`
// reports before a first picture.
LatestPortalPicture::LatestPortalPicture(std::int32_t width, std::int32_t height, int depth, double displayWidth,
                                         double displayHeight, std::optional<Rect> sourceRect)
    : width_(width),
      height_(height),
      fitted_(false),
      displayWidth_(displayWidth),
      displayHeight_(displayHeight),
      area_(sourceArea(displayWidth, displayHeight, sourceRect)),
      pool_(outputPool(width, height, depth)),
      freshSource_(area_),
      freshContent_{0, 0, double(width), double(height)} {}

LatestPortalPicture::LatestPortalPicture(std::int32_t width, std::int32_t height, int depth)
    : width_(width), height_(height), fitted_(true), pool_(outputPool(width, height, depth)) {}

void LatestPortalPicture::receive(const StreamPicture& picture) {
  std::shared_ptr<PixelBuffer> buffer = pool_.acquire();
  if (!buffer) return;
  Rect source = area_;
  Rect content{0, 0, double(width_), double(height_)};
  if (fitted_) {
    source = {0, 0, double(picture.cropWidth), double(picture.cropHeight)};
    content = fitFrame({.data = picture.data, .stride = picture.stride, .width = picture.cropWidth,
                        .height = picture.cropHeight},
                       *buffer);
  } else {
    // The area in the stream's pixels: the stream may be larger than the
    // display in points (a scaled output) or have changed size since.
    const double scaleX = picture.cropWidth / displayWidth_;
    const double scaleY = picture.cropHeight / displayHeight_;
    // With a display 1920 points wide and a stream of 2880 pixels the scale is 1.5: an area from
    // 101 to 200 runs from floor(151.5) = 151 to ceil(300) = 300. Rounding up could pass the
    // picture's edge, hence the min; an area left empty drops the picture.
    const auto left = std::int32_t(std::floor(area_.x * scaleX));
    const auto top = std::int32_t(std::floor(area_.y * scaleY));
    const auto right = std::min(picture.cropWidth, std::int32_t(std::ceil((area_.x + area_.width) * scaleX)));
    const auto bottom = std::min(picture.cropHeight, std::int32_t(std::ceil((area_.y + area_.height) * scaleY)));
    if (right <= left || bottom <= top) return;
    const PixelView view{.data = picture.data + std::size_t(top) * std::size_t(picture.stride) + std::size_t(left) * 4,
                         .stride = picture.stride,
                         .width = right - left,
                         .height = bottom - top};
    fillFrame(view, *buffer);
  }
  // Scaling treats the four bytes of a pixel alike, so the channel order
  // can be put right afterwards, on the smaller picture.
  if (picture.rgbOrder) {
    // libyuv names channels from the high byte of a little-endian word, so ABGR is R, G, B, A in
    // memory. The swap is done in place.
    libyuv::ABGRToARGB(buffer->bgra.data(), buffer->stride(), buffer->bgra.data(), buffer->stride(), width_, height_);
  }
  // A buffer whose planes failed once goes on without them; the encoder converts.
  if (buffer->i420 && convertToI420(*buffer, *buffer->i420) != 0) buffer->i420.reset();
  // Scaling is finished by now, so the capture thread waits for the swap alone. Picture and
  // rectangles change together, and a picture not yet taken is let go.
  std::lock_guard lock(mutex_);
  fresh_ = std::move(buffer);
  freshSource_ = source;
  freshContent_ = content;
}

LatestPortalPicture::Taken LatestPortalPicture::takeFresh() {
  std::lock_guard lock(mutex_);
  return {.picture = std::move(fresh_), .sourceRect = freshSource_, .contentRect = freshContent_};
}

}  // namespace tovek
