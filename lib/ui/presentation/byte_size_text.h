// Sizes written as a number and a unit of bytes ("1.5 GB", "1,5 gib"), as subscriptions report them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The power of 1024 of a unit of bytes by its lower-case name: b 0, kb/kib 1, mb/mib 2, gb/gib 3,
// tb/tib 4; none for any other name.
std::optional<int> byteUnitPower(std::string_view lowerName);

struct NumberWithUnit {
  std::string number;  // digits, and "." before a fraction
  std::string unit;    // ASCII letters, lower case
  std::size_t end;     // the code point after the unit
};

// Digits, an optional fraction after "." or ",", optional white space and ASCII letters, read from
// code point `start`; none unless the digits and the letters are both there.
std::optional<NumberWithUnit> numberWithUnitAt(const std::u32string& text, std::size_t start);

std::u32string codePointsOf(std::string_view utf8);

}  // namespace app
