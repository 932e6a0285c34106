#include "platform/i420_conversion.hpp"

#include <libyuv/convert.h>

#include <thread>

namespace tovek {

namespace {

// Rows [first, last) of `source`; `first` is even so that chroma rows align.
int convertRows(const PixelBuffer& source, I420Picture& target, std::int32_t first,
                std::int32_t last) {
  const std::int32_t chroma = target.chromaWidth();
  const auto at = [](auto& plane, std::int64_t offset) {
    return plane.data() + static_cast<std::ptrdiff_t>(offset);
  };
  return libyuv::ARGBToI420(at(source.bgra, std::int64_t{first} * source.stride()), source.stride(),
                            at(target.y, std::int64_t{first} * target.width), target.width,
                            at(target.u, std::int64_t{first / 2} * chroma), chroma,
                            at(target.v, std::int64_t{first / 2} * chroma), chroma,
                            source.width, last - first);
}

}  // namespace

int convertToI420(const PixelBuffer& source, I420Picture& target) {
  // Two bands halve the wall time on two cores; tiny pictures are not worth a thread.
  const std::int32_t split = source.height >= 64 ? (source.height / 2) & ~1 : 0;
  if (split == 0) return convertRows(source, target, 0, source.height);
  int lowerStatus = 0;
  std::thread lower([&] { lowerStatus = convertRows(source, target, split, source.height); });
  const int upperStatus = convertRows(source, target, 0, split);
  lower.join();
  return upperStatus != 0 ? upperStatus : lowerStatus;
}

}  // namespace tovek
