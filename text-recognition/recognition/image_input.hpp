// The way from standard input to a decoded image, with every limit checked
// before the work it bounds: the input's size as it arrives, its format from
// its first bytes, the image's size from its header.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "recognition/services.hpp"

namespace tovek::recognition {

inline constexpr std::string_view kCannotDecode = "cannot decode the image";

// Raised when the input is refused; what() is the program's failure message.
class InputRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Standard input up to its end; refused as soon as it passes kMaxInputBytes
// or its first bytes name no accepted format.
std::string readImageInput(Streams& streams);

// The first image of `input`, its pixels decoded once its header passed the
// size limits. `input` outlives the image.
std::unique_ptr<DecodedImage> decodeWithinLimits(ImageDecoder& decoder, std::string_view input);

}  // namespace tovek::recognition
