// Images made to exhaust a decoder: huge declared sizes in small files. Shared
// by the hostile-input tests and the recognition benchmark, which times them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <zlib.h>

namespace tovek::recognition::testing {

inline std::string bigEndian32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return bigEndian32(static_cast<std::uint32_t>(data.size())) + body + bigEndian32(crc);
}

// A whole, valid grey PNG of `width` × `height` black pixels of `bitDepth`
// bits, its rows compressed to almost nothing.
inline std::string blackPng(std::uint32_t width, std::uint32_t height, int bitDepth) {
  const std::size_t rowBytes = 1 + (std::size_t{width} * bitDepth + 7) / 8;  // filter byte first
  const std::string rows(rowBytes * height, '\0');
  uLongf size = ::compressBound(rows.size());
  std::string packed(size, '\0');
  if (::compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(rows.data()), rows.size(), 9) != Z_OK) {
    throw std::runtime_error("zlib failed");
  }
  packed.resize(size);
  const std::string header = bigEndian32(width) + bigEndian32(height) +
                             static_cast<char>(bitDepth) + std::string("\0\0\0\0", 4);
  return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
         pngChunk("IDAT", packed) + pngChunk("IEND", "");
}

// A 10 KB drawing of 11000 × 11000 pixels under a wide blur.
inline std::string blurredSvg() {
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"11000\" height=\"11000\">"
      "<defs><filter id=\"blur\"><feGaussianBlur stdDeviation=\"400\"/></filter></defs>"
      "<g filter=\"url(#blur)\">";
  for (int k = 0; k < 120; ++k) {
    const std::string at = std::to_string(90 * k);
    svg += "<rect x=\"" + at + "\" y=\"" + at + "\" width=\"700\" height=\"700\" fill=\"#123\"/>";
  }
  return svg + "</g></svg>";
}

}  // namespace tovek::recognition::testing
