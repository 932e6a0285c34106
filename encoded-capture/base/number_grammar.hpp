// Numbers from argument and command text, by the exact grammar the parent
// writes: integers with one optional sign and ASCII digits only; floats as the
// C library reads them in the C locale, whatever the process locale is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovek {

std::optional<std::int64_t> parseSigned64(std::string_view text);
// A minus sign is accepted only for zero.
std::optional<std::uint32_t> parseUnsigned32(std::string_view text);
// Decimal or hexadecimal floats, infinities and NaN; no leading white space,
// and the whole text must be consumed.
std::optional<double> parseFloat(const std::string& text);

}  // namespace tovek
