#include "recognition/image_format.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tovek::recognition {

namespace {

// Whether `bytes` holds `text` at `at`; false when it is too short for that.
bool holdsAt(std::string_view bytes, std::size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() && bytes.substr(at, text.size()) == text;
}

bool startsWith(std::string_view bytes, std::string_view prefix) { return holdsAt(bytes, 0, prefix); }

std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t k = 4; k-- > 0;) value = value << 8 | static_cast<std::uint8_t>(bytes[at + k]);
  return value;
}

// "BM" alone starts too much text; the size of the header that follows tells
// a bitmap apart (core, info and the later versions).
bool isBmp(std::string_view head) {
  if (!startsWith(head, "BM") || head.size() < 18) return false;
  constexpr std::array<std::uint32_t, 7> kInfoSizes{12, 40, 52, 56, 64, 108, 124};
  return std::ranges::count(kInfoSizes, littleEndian32(head, 14)) != 0;
}

// ISO base media files (HEIF, AVIF) name their kind in the major brand of
// their first box, "ftyp".
bool isHeif(std::string_view head) {
  if (head.size() < 12 || !holdsAt(head, 4, "ftyp")) return false;
  constexpr std::array<std::string_view, 10> kBrands{"heic", "heix", "hevc", "hevx", "heim",
                                                     "heis", "mif1", "msf1", "avif", "avis"};
  return std::ranges::count(kBrands, head.substr(8, 4)) != 0;
}

// Plain SVG text: markup from the first character on (after a byte order mark
// and blank space) and an svg element early on. Compressed SVG is refused: its
// size says nothing about what it unpacks to.
bool isSvg(std::string_view head) {
  if (startsWith(head, "\xEF\xBB\xBF")) head.remove_prefix(3);
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && head[first] == '<' &&
         head.find("<svg") != std::string_view::npos;
}

}  // namespace

std::optional<ImageFormat> formatOf(std::string_view head) {
  head = head.substr(0, kFormatWindow);
  using namespace std::string_view_literals;
  if (startsWith(head, "\x89PNG\r\n\x1a\n")) return ImageFormat::png;
  if (startsWith(head, "\xFF\xD8\xFF")) return ImageFormat::jpeg;
  if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) return ImageFormat::gif;
  if (startsWith(head, "RIFF") && holdsAt(head, 8, "WEBP")) return ImageFormat::webp;
  for (const std::string_view tiff : {"II*\0"sv, "MM\0*"sv, "II+\0"sv, "MM\0+"sv}) {
    if (startsWith(head, tiff)) return ImageFormat::tiff;
  }
  if (isBmp(head)) return ImageFormat::bmp;
  if (isHeif(head)) return ImageFormat::heif;
  if (startsWith(head, "\xFF\x0A") || startsWith(head, "\0\0\0\x0CJXL \r\n\x87\n"sv)) {
    return ImageFormat::jpegXl;
  }
  if (isSvg(head)) return ImageFormat::svg;
  return std::nullopt;
}

}  // namespace tovek::recognition
