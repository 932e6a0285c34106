// The image formats the program accepts, told apart by their first bytes so
// that no decoder ever sees bytes of any other kind.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tovek::recognition {

enum class ImageFormat { png, jpeg, gif, webp, tiff, bmp, heif, jpegXl, svg };

// Enough of the input's start to name any accepted format.
inline constexpr std::size_t kFormatWindow = 4096;

// The accepted format whose signature `head` starts with, judged on at most
// its first kFormatWindow bytes; nullopt for anything else.
std::optional<ImageFormat> formatOf(std::string_view head);

// Whether the format is drawn rather than stored as pixels.
inline bool isVector(ImageFormat format) { return format == ImageFormat::svg; }

}  // namespace tovek::recognition
