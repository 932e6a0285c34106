/*
 * Refuses a picture size that is not positive and even before x264 is opened, then hands the
 * settings and the output callback to a new X264Session.
 */
#include "platform/x264/x264_compression.hpp"

#include "platform/x264/x264_session.hpp"
#include "platform/x264/x264_status.hpp"

namespace tovek {

std::unique_ptr<CompressionSession> X264Compression::createSession(const CompressionSettings& settings,
                                                                   CompressionOutput output) {
  if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 != 0 || settings.height % 2 != 0) {
    throw CompressionError(kX264InvalidDimensions);
  }
  return std::make_unique<X264Session>(settings, std::move(output));
}

}  // namespace tovek
