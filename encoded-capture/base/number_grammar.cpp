/*
 * Converts text to numbers and answers nullopt for anything outside the grammar or the target
 * range. Both integer parsers share parseDigits, which yields a sign and a 64-bit magnitude, and
 * each then applies its own limits. Floats go to the C library, with checks around the call for
 * what it would otherwise let pass.
 */
#include "base/number_grammar.hpp"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace tovek {

namespace {

struct SignedDigits {
  bool negative = false;
  std::uint64_t magnitude = 0;
};

// An optional single sign, then one or more ASCII digits; the magnitude must
// fit 64 bits.
std::optional<SignedDigits> parseDigits(std::string_view text) {
  SignedDigits result;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    result.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. With magnitude
    // 1844674407370955161, digit 5 reaches the 64-bit maximum and passes, while digit 6 is
    // refused.
    if (result.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return std::nullopt;
    }
    result.magnitude = result.magnitude * 10 + digit;
  }
  return result;
}

}  // namespace

std::optional<std::int64_t> parseSigned64(std::string_view text) {
  const auto digits = parseDigits(text);
  if (!digits) return std::nullopt;
  constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (digits->negative) {
    // The negative side reaches one further, to 9223372036854775808; the unsigned subtraction then
    // gives the bit pattern of the minimum without signed overflow.
    if (digits->magnitude > maxPositive + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - digits->magnitude);
  }
  if (digits->magnitude > maxPositive) return std::nullopt;
  return static_cast<std::int64_t>(digits->magnitude);
}

std::optional<std::uint32_t> parseUnsigned32(std::string_view text) {
  const auto digits = parseDigits(text);
  if (!digits) return std::nullopt;
  if (digits->negative && digits->magnitude != 0) return std::nullopt;
  if (digits->magnitude > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(digits->magnitude);
}

std::optional<double> parseFloat(const std::string& text) {
  // The C function skips leading white space, so it must be refused first. strchr also matches the
  // terminator, which refuses text starting with a null character.
  if (text.empty() || std::strchr(" \t\n\v\f\r", text.front()) != nullptr) return std::nullopt;
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  char* end = nullptr;
  const double value = strtod_l(text.c_str(), &end, cLocale);
  // Parsing that stops early, as at the x in "1.5x" or at an embedded null, refuses the text.
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

}  // namespace tovek
