/*
 * Sorts a helper's error line into a failure message or nothing. A line must carry the program
 * prefix; a quoted CaptureError is then unescaped, known progress lines are dropped, and what
 * remains is passed on as the message. Escapes for code points are rebuilt as UTF-8.
 */
#include "tovek/client/fatal_report.hpp"

namespace tovek::client {

namespace {

constexpr std::string_view kPrefix = "encoded-capture: ";
constexpr std::string_view kCaptureError = "CaptureError(message: \"";

// The lead byte tells the length and each following byte carries six bits: 0xe9 gives 0xc0 | 3 =
// 0xc3, then 0x80 | 0x29 = 0xa9.
void appendUtf8(std::string& text, unsigned long code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xc0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xe0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    text += static_cast<char>(0xf0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// The fatal report quotes the message with backslash escapes; \u{...} stands
// for other non-printable characters.
std::string unquote(std::string_view quoted) {
  std::string text;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept.
    if (quoted[i] != '\\' || i + 1 == quoted.size()) {
      text += quoted[i];
      continue;
    }
    const char escaped = quoted[++i];
    switch (escaped) {
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case '0': text += '\0'; break;
      case 'u': {
        const auto close = quoted.find('}', i);
        if (i + 1 < quoted.size() && quoted[i + 1] == '{' && close != std::string_view::npos) {
          const auto code = std::stoul(std::string(quoted.substr(i + 2, close - i - 2)), nullptr, 16);
          appendUtf8(text, code);
          // Leaves i on the closing brace; the loop's increment then steps past it.
          i = close;
        } else {
          text += escaped;
        }
        break;
      }
      default: text += escaped;
    }
  }
  return text;
}

}  // namespace

std::optional<std::string> fatalReportMessage(const std::string& line) {
  if (!line.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = std::string_view(line).substr(kPrefix.size());
  if (rest.starts_with(kCaptureError) && rest.ends_with("\")")) {
    // The 2 taken off is the closing quote and parenthesis.
    return unquote(rest.substr(kCaptureError.size(), rest.size() - kCaptureError.size() - 2));
  }
  // The lines a take writes without ending in failure.
  for (std::string_view ordinary : {"late command clamped by ", "window closed, take ended at ", "geometry at=",
                                    "sample status="}) {
    if (rest.starts_with(ordinary)) return std::nullopt;
  }
  // Reached also by a CaptureError line without the expected ending, which is returned still
  // quoted.
  return std::string(rest);
}

}  // namespace tovek::client
