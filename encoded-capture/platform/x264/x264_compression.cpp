#include "platform/x264/x264_compression.hpp"

#include "platform/x264/x264_session.hpp"

namespace tovek {

std::int32_t X264Compression::createSession(std::int32_t width, std::int32_t height,
                                            CompressionOutput output,
                                            std::unique_ptr<CompressionSession>& session) {
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
    return kX264InvalidDimensions;
  }
  session = std::make_unique<X264Session>(width, height, std::move(output));
  return 0;
}

}  // namespace tovek
