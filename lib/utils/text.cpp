/*
 * Trims, splits, lower-cases, parses and escapes text. The Unicode helpers walk UTF-8 with
 * decodeUtf8At, which gives a code point and the number of bytes to step over, so malformed bytes
 * do not stop a loop. Functions that return views slice the caller's text, which must outlive
 * them, and their string counterparts copy those slices. Lower-casing goes by fixed code point
 * ranges and so does not depend on the locale.
 */
#include "lib/utils/text.h"

#include <charconv>
#include <cstring>

#include "base/ascii.h"
#include "base/unicode_text.h"
#include "lib/utils/utf8.h"

namespace app {

bool isUnicodeWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
    case 0xFEFF:  // byte-order mark
      return true;
    default:
      // The run of typographic spaces. U+200B, the zero width space, lies just past it and is not
      // trimmed.
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string trimUnicode(std::string_view text) { return std::string(trimmedUnicode(text)); }

std::string_view trimmedUnicode(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    auto [cp, len] = decodeUtf8At(text, begin);
    if (!isUnicodeWhiteSpace(cp)) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes (10xxxxxx) to the byte that should begin the last
    // character. For a trailing U+3000, written E3 80 80, start moves from the third byte to the
    // first.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    auto [cp, len] = decodeUtf8At(text, start);
    // The decoded character must end exactly at `end`. Otherwise the tail is malformed and is
    // kept.
    if (start + len != end || !isUnicodeWhiteSpace(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string trimAscii(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isAsciiSpace(text[begin])) ++begin;
  while (end > begin && isAsciiSpace(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string_view> splitLineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* start = begin;
  // Line feeds are found with memchr; a carriage return, rarer, within each line.
  while (start < end) {
    const char* feed = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
    const char* lineEnd = feed != nullptr ? feed : end;
    // Searched only up to the line feed. In "a\r\nb" the return comes first, the line is "a", and
    // the next one starts at "b".
    const char* ret = static_cast<const char*>(std::memchr(start, '\r', size_t(lineEnd - start)));
    if (ret != nullptr) {
      lines.emplace_back(start, size_t(ret - start));
      // The bound is tested before ret[1] is read, since a return may be the last byte of the
      // text.
      start = ret + 1 < end && ret[1] == '\n' ? ret + 2 : ret + 1;
      continue;
    }
    lines.emplace_back(start, size_t(lineEnd - start));
    // The last line had no break. After a final line feed start equals end instead, and the loop
    // stops without adding an empty line.
    if (feed == nullptr) break;
    start = feed + 1;
  }
  return lines;
}

std::vector<std::string> splitLines(std::string_view text) {
  const std::vector<std::string_view> views = splitLineViews(text);
  return std::vector<std::string>(views.begin(), views.end());
}

// Gives one part more than there are separators: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty part.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t pos = text.find(separator, start);
    if (pos == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

char32_t toLowerCodePoint(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c < 0xC0) return c;
  // U+00D7, the multiplication sign, sits among the capitals and has no lower case.
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;
  // Latin Extended-A: capitals and small letters alternate, with a few exceptions.
  if (c == 0x0130) return U'i';
  // Capitals are even here, so setting the low bit turns U+0100 into U+0101 and leaves U+0101
  // alone. U+0130 must be handled before this.
  if (c >= 0x0100 && c <= 0x0137) return c | 1;
  // Here the capitals are odd: U+0139 becomes U+013A, and even code points stay.
  if (c >= 0x0139 && c <= 0x0148) return (c & 1) ? c + 1 : c;
  if (c >= 0x014A && c <= 0x0177) return c | 1;
  if (c == 0x0178) return 0x00FF;
  if (c >= 0x0179 && c <= 0x017E) return (c & 1) ? c + 1 : c;
  // Greek.
  if (c == 0x0386) return 0x03AC;
  if (c >= 0x0388 && c <= 0x038A) return c + 0x25;
  if (c == 0x038C) return 0x03CC;
  if (c == 0x038E || c == 0x038F) return c + 0x3F;
  // U+03A2 is unassigned, a gap in the row of capitals.
  if (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) return c + 0x20;
  // Cyrillic.
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  // The gap from U+0482 to U+0489 holds a sign and combining marks, not letter pairs.
  if ((c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF) || (c >= 0x04D0 && c <= 0x052F)) return c | 1;
  if (c >= 0x04C1 && c <= 0x04CE) return (c & 1) ? c + 1 : c;
  // This capital's small letter stands apart from it, at the end of the odd-capital run that
  // begins at U+04C1.
  if (c == 0x04C0) return 0x04CF;
  return c;
}

std::string toLowerUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    auto [cp, length] = decodeUtf8At(text, pos);
    pos += length;
    quorvel::AppendUtf8(out, toLowerCodePoint(cp));
  }
  return out;
}

std::u16string utf16Units(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    auto [cp, length] = decodeUtf8At(text, pos);
    pos += length;
    quorvel::AppendUtf16(out, cp);
  }
  return out;
}

// Covers less than toLowerUnicode: Latin Extended-A, accented Greek capitals such as U+0386 and
// the extended Cyrillic letters from U+0460 stay as they are.
std::string toLowerLetters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    auto [c, length] = decodeUtf8At(text, pos);
    pos += length;
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
      c += 0x20;
    } else if (c >= 0x400 && c <= 0x40F) {
      // U+0401 becomes U+0451, whereas the main alphabet's small letters are 0x20 away.
      c += 0x50;
    }
    quorvel::AppendUtf8(out, c);
  }
  return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr stops at the end of the text, so a text shorter than the prefix compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && quorvel::ToLowerAscii(text.substr(0, prefix.size())) == quorvel::ToLowerAscii(prefix);
}

std::optional<int64_t> parseWholeNumber(std::string_view text) {
  std::string trimmed = trimUnicode(text);
  std::string_view digits = trimmed;
  bool negative = false;
  // from_chars accepts a minus but no plus, so the sign is taken off here and only a minus is put
  // back.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    // Also refuses a second sign: "+-5" would otherwise reach from_chars as "-5".
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Converting with the minus in place lets -9223372036854775808 through, whose digits alone would
  // overflow.
  std::string signed_text = (negative ? "-" : "") + std::string(digits);
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  if (ec != std::errc() || ptr != signed_text.data() + signed_text.size()) return std::nullopt;
  return value;
}

std::string escapeForLog(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // As a signed char, a byte from 0x80 up would be negative and pass for a control character.
    // Unsigned, the bytes of UTF-8 letters are kept.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          // The high half of the byte comes first: 0x1B is written as \x1b.
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

}  // namespace app
