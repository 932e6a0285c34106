/*
 * Builds the two kinds of error and renders them as one line of printable text. Status codes and
 * errno values become exceptions here, and textualForm later turns a caught exception into report
 * text. Quoting walks the string one UTF-8 sequence at a time, so readable characters pass through
 * unchanged while control characters and broken bytes become escapes.
 */
#include "base/errors.hpp"

#include <cstdio>
#include <cstring>

namespace tovek {

PlatformError::PlatformError(std::string errorDomain, std::int64_t errorCode,
                             std::string errorDescription)
    : domain(std::move(errorDomain)), code(errorCode), description(std::move(errorDescription)) {
  // Composed once here because what() returns a pointer into this string, which must live as long
  // as the error.
  text = "Error Domain=" + domain + " Code=" + std::to_string(code) + " " + quoted(description);
}

void raiseSystemError(int errorNumber) {
  throw PlatformError("NSPOSIXErrorDomain", errorNumber, std::strerror(errorNumber));
}

void check(std::int32_t status) {
  if (status != 0) throw CaptureError("Native status " + std::to_string(status));
}

namespace {

// Decodes the UTF-8 sequence at text[i] and moves i past it. A byte that
// starts no valid sequence comes back alone, marked invalid.
char32_t nextScalar(const std::string& text, std::size_t& i, bool& valid) {
  const auto lead = static_cast<unsigned char>(text[i]);
  // The lead byte tells how many continuation bytes follow: 0xE2 gives 2. ASCII and a stray
  // continuation byte such as 0x80 both give 0, and only the ASCII one is marked valid.
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  valid = lead < 0x80;
  if (extra == 0 || i + extra >= text.size()) {
    ++i;
    return lead;
  }
  // Keeps the payload bits of the lead byte. For E2 80 A8 the mask is 0x0F, leaving 2, and two
  // rounds of six bits make 0x2028.
  char32_t value = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    // Only the lead byte is consumed, so the bytes after it are decoded afresh and a good
    // character among them survives.
    if ((next & 0xC0) != 0x80) {
      ++i;
      return lead;
    }
    value = (value << 6) | (next & 0x3F);
  }
  valid = true;
  i += extra + 1;
  return value;
}

bool printable(char32_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0x80 && c < 0xA0) return false;  // C1 controls
  if (c == 0x2028 || c == 0x2029) return false;
  return true;
}

}  // namespace

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    bool valid = true;
    const char32_t c = nextScalar(text, i, valid);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (valid && printable(c)) {
          // Copies the original bytes rather than encoding the scalar again.
          out.append(text, start, i - start);
        } else {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
          out += buffer;
        }
    }
  }
  return out + "\"";
}

std::string textualForm(const std::exception& error) {
  if (auto* own = dynamic_cast<const CaptureError*>(&error)) {
    return "CaptureError(message: " + quoted(own->message) + ")";
  }
  return error.what();
}

}  // namespace tovek
