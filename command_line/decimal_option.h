// Numbers on the command line are decimal: "--voice 012" is voice 12, not an octal 10. A
// sign, a space, "0x", an exponent or (for whole numbers) a fraction is refused, so a typing
// slip is a usage error instead of another voice overwritten.
//
//   option->transform(command_line::DecimalWhole())     digits only; leading zeros dropped
//   option->transform(command_line::DecimalFraction())  digits with at most one '.'
//
// A transform runs before the option's other checks (a range, say), on the text as typed.
#pragma once

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <string>

namespace command_line {

namespace decimal_detail {

inline bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Drops leading zeros so that no conversion below can read the text in another base.
inline void DropLeadingZeros(std::string& text) {
  std::size_t zeros = 0;
  while (zeros + 1 < text.size() && text[zeros] == '0' && IsDigit(text[zeros + 1])) ++zeros;
  text.erase(0, zeros);
}

}  // namespace decimal_detail

inline CLI::Validator DecimalWhole() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (text.empty() || !std::all_of(text.begin(), text.end(), decimal_detail::IsDigit))
          return "\"" + text + "\" is not a decimal whole number (digits only: no sign, space, 0x or fraction)";
        decimal_detail::DropLeadingZeros(text);
        return {};
      },
      "");
}

inline CLI::Validator DecimalFraction() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const auto digits = std::count_if(text.begin(), text.end(), decimal_detail::IsDigit);
        const auto points = std::count(text.begin(), text.end(), '.');
        if (digits == 0 || points > 1 || digits + points != static_cast<long>(text.size()))
          return "\"" + text + "\" is not a decimal number (digits and one '.': no sign, space, 0x or exponent)";
        decimal_detail::DropLeadingZeros(text);
        return {};
      },
      "");
}

}  // namespace command_line
