/*
 * Reads a number with a unit out of a text that has been split into code points, and maps unit
 * names to powers of 1024. Callers convert with codePointsOf first, since `start` and `end` count
 * code points, not bytes.
 */
#include "lib/ui/presentation/byte_size_text.h"

#include <utility>

#include "lib/utils/text.h"
#include "lib/utils/utf8.h"

namespace app {
namespace {

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<int> byteUnitPower(std::string_view lowerName) {
  static constexpr std::pair<std::string_view, int> kUnits[] = {{"b", 0},   {"kb", 1},  {"kib", 1},
                                                                {"mb", 2},  {"mib", 2}, {"gb", 3},
                                                                {"gib", 3}, {"tb", 4},  {"tib", 4}};
  for (const auto& [name, power] : kUnits) {
    if (lowerName == name) return power;
  }
  return std::nullopt;
}

// For "1,5 GiB" from 0 this gives number "1.5", unit "gib" and end 7. A start past the end of the
// text finds no digits and gives none.
std::optional<NumberWithUnit> numberWithUnitAt(const std::u32string& text, std::size_t start) {
  std::size_t i = start;
  NumberWithUnit found;
  while (i < text.size() && isDigit(text[i])) found.number.push_back(static_cast<char>(text[i++]));
  if (found.number.empty()) return std::nullopt;
  // The mark is taken only with a digit after it. In "1. GB" it stays unread, no letters follow
  // the number directly, and the result is none.
  if (i + 1 < text.size() && (text[i] == '.' || text[i] == ',') && isDigit(text[i + 1])) {
    found.number.push_back('.');
    ++i;
    while (i < text.size() && isDigit(text[i])) found.number.push_back(static_cast<char>(text[i++]));
  }
  while (i < text.size() && isUnicodeWhiteSpace(text[i])) ++i;
  while (i < text.size() && isLetter(text[i])) found.unit.push_back(static_cast<char>(text[i++] | 0x20));
  if (found.unit.empty()) return std::nullopt;
  found.end = i;
  return found;
}

std::u32string codePointsOf(std::string_view utf8) {
  std::u32string points;
  // The step is the decoded length, which has to be above zero for the loop to end.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto [c, length] = decodeUtf8At(utf8, i);
    points.push_back(c);
    i += length;
  }
  return points;
}

}  // namespace app
