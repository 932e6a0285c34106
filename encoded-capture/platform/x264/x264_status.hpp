// The failures of the x264 compression service; each reads in a fatal report
// as its own "Native status" number.
#pragma once

#include <cstdint>

namespace tovek {

enum X264Status : std::int32_t {
  kX264InvalidDimensions = -26401,  // not positive and even
  kX264InvalidProperty = -26402,    // a rate or interval out of range
  kX264UnknownPreset = -26404,
  kX264OpenFailed = -26405,
  kX264HeadersFailed = -26406,
  kX264NotPrepared = -26407,  // encoding after invalidate
  kX264PictureSizeMismatch = -26408,
  kX264ConversionFailed = -26409,
  kX264EncodeFailed = -26410,
};

}  // namespace tovek
