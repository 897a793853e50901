#pragma once
// The simulator's configuration, fault rules and traffic logs are plain text; these
// are the few pieces every device reads and writes them with.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The lines of a text without their '\n'; a final '\n' ends the last line.
std::vector<std::string_view> split_lines(std::string_view text);
// The words of a text between any of the `separators`.
std::vector<std::string_view> split_words(std::string_view text, std::string_view separators);
// A whole number in C notation (decimal, 0x hexadecimal, 0 octal); nullopt for an
// empty text, trailing characters or a value beyond long long.
std::optional<long long> parse_number(std::string_view text);

// "0x" and `digits` lower-case hexadecimal digits at least.
std::string hex(unsigned value, int digits);
// Two lower-case hexadecimal digits a byte, `separator` between bytes.
std::string hex_bytes(std::span<const std::uint8_t> bytes, std::string_view separator);

}  // namespace sim
