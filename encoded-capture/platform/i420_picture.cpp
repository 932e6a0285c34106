/*
 * Sizes the three planes: a 5 by 3 picture gets 15 luma bytes and 6 per chroma plane.
 */
#include "platform/i420_picture.hpp"

namespace tovek {

I420Picture::I420Picture(std::int32_t w, std::int32_t h)
    : width(w),
      height(h),
      y(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)),
      u(static_cast<std::size_t>(chromaWidth()) * static_cast<std::size_t>((h + 1) / 2)),
      v(u.size()) {}

}  // namespace tovek
