// The recognition program's input path on arbitrary bytes: the format check,
// the size limits, and decoding through the real libvips up to the grey
// picture the recogniser reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <vips/vips.h>

#include "platform/vips_image.hpp"
#include "recognition/image_input.hpp"

using namespace tovek::recognition;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One decode per process in the program; here the operation cache would
  // match a new input at the address of an old one.
  if (VIPS_INIT("recogniser_input") == 0) vips_cache_set_max(0);
  // The program sends the loaders' warnings to /dev/null; here they would
  // only slow the fuzzer down.
  g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, [](const char*, GLogLevelFlags, const char*, void*) {},
                    nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static VipsDecoder decoder;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const auto image = decodeWithinLimits(decoder, bytes);
    static_cast<const VipsDecodedImage&>(*image).upright(image->orientation().value_or(1));
  } catch (const InputRefused&) {
  } catch (const RecognitionError&) {
  }
  return 0;
}
