// The status codes the x264 compression service answers with; callers pass
// them to `check`, so each failure reads as its own "Native status" number.
#pragma once

#include <cstdint>

namespace tovek {

enum X264Status : std::int32_t {
  kX264InvalidDimensions = -26401,  // not positive and even
  kX264InvalidProperty = -26402,    // wrong type or out of range
  kX264PropertyAfterPrepare = -26403,
  kX264UnknownPreset = -26404,
  kX264OpenFailed = -26405,
  kX264HeadersFailed = -26406,
  kX264NotPrepared = -26407,  // encoding before prepare or after invalidate
  kX264PictureSizeMismatch = -26408,
  kX264ConversionFailed = -26409,
  kX264EncodeFailed = -26410,
  kX264CopyOutOfRange = -26411,  // reading past an encoded frame's bytes
};

}  // namespace tovek
