/*
 * Encodes and decodes percent escapes byte by byte, so a multi-byte UTF-8 character becomes
 * several escapes. The two encoders differ in the marks they keep and in the space, %20 for a
 * component and '+' for a query. The three decoders share the hex table but treat faults
 * differently: percentDecode throws, percentDecodeBytes keeps a malformed escape and does not
 * check the result's UTF-8, and percentDecodeLenient also keeps escapes that form no character.
 */
#include "lib/utils/percent_encoding.h"

#include <array>
#include <cstdint>

#include "lib/utils/format_error.h"
#include "lib/utils/utf8.h"

namespace app {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The value of each hex digit, -1 for every other byte.
constexpr std::array<int8_t, 256> kHexValues = [] {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<int8_t>(i);
  for (int i = 0; i < 6; ++i) table['a' + i] = table['A' + i] = static_cast<int8_t>(10 + i);
  return table;
}();

// The cast matters where char is signed: a byte from 0x80 up would otherwise index before the
// table.
int hexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

void appendEscape(std::string& out, unsigned char c) {
  out += '%';
  out += kHexDigits[c >> 4];
  out += kHexDigits[c & 0xF];
}

void appendQueryPart(std::string& out, std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      appendEscape(out, c);
    }
  }
}

// Decodes escapes; returns false on a malformed escape.
// Written into room for the whole text, then cut to what was written.
bool decodeEscapes(std::string_view text, bool plusAsSpace, std::string& out) {
  // Decoding never lengthens the text, since an escape turns three characters into one, so the
  // writes through the pointer stay within this size.
  out.resize(text.size());
  char* to = out.data();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // A digit past the end counts as -1, so a text ending in "%4" is refused without reading
      // beyond it.
      const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) return false;
      *to++ = static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      *to++ = c == '+' && plusAsSpace ? ' ' : c;
    }
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return true;
}

}  // namespace

std::string encodeUriComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')':
        out += ch;
        break;
      default:
        if (isAlnum(c)) {
          out += ch;
        } else {
          appendEscape(out, c);
        }
    }
  }
  return out;
}

std::string encodeQuery(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    // Works as the test for the first pair because each pair writes at least its '=', even with an
    // empty key and value.
    if (!out.empty()) out += '&';
    appendQueryPart(out, key);
    out += '=';
    appendQueryPart(out, value);
  }
  return out;
}

std::string percentDecode(std::string_view text, bool plusAsSpace) {
  std::string out;
  // The plus is replaced in the same pass as the escapes, so with plusAsSpace "+%2B" becomes a
  // space and a real '+'.
  if (!decodeEscapes(text, plusAsSpace, out)) throw FormatError("Invalid URL encoding");
  if (!isValidUtf8(out)) throw FormatError("Invalid UTF-8 in URL encoding");
  return out;
}

std::string percentDecodeBytes(std::string_view text) {
  // Written into room for the whole text, then cut to what was written.
  std::string out(text.size(), '\0');
  char* to = out.data();
  const char* from = text.data();
  const char* const end = from + text.size();
  while (from < end) {
    if (*from == '%' && end - from > 2) {
      const int high = hexValue(from[1]);
      const int low = hexValue(from[2]);
      // The combined value is negative if either digit is -1. Then only the '%' is copied and
      // reading resumes at the next character, so "%%41" gives "%A".
      if ((high | low) >= 0) {
        *to++ = static_cast<char>(high * 16 + low);
        from += 3;
        continue;
      }
    }
    *to++ = *from++;
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

std::string percentDecodeLenient(std::string_view text, bool plusAsSpace) {
  const auto escapeAt = [text](size_t i) {
    return text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0;
  };
  std::string out;
  out.reserve(text.size());
  std::string bytes;
  size_t i = 0;
  while (i < text.size()) {
    if (!escapeAt(i)) {
      out += text[i] == '+' && plusAsSpace ? ' ' : text[i];
      ++i;
      continue;
    }
    // A run of escapes: what forms UTF-8 is decoded, every other byte keeps its escape.
    const size_t runStart = i;
    bytes.clear();
    for (; i < text.size() && escapeAt(i); i += 3) {
      bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
    }
    // Each byte here came from three characters, so byte pos was written at runStart + pos * 3. In
    // "%C3%A9%FF" the first two bytes decode to é, while the third, at pos 2, is copied back from
    // offset 6 as "%FF".
    for (size_t pos = 0; pos < bytes.size();) {
      const auto [codePoint, length] = decodeUtf8At(bytes, pos);
      // The length tells a fault from a genuine U+FFFD, which takes three bytes (%EF%BF%BD) and is
      // decoded like any other character.
      if (codePoint == kReplacementCharacter && length == 1) {
        out.append(text.substr(runStart + pos * 3, 3));
      } else {
        out.append(bytes, pos, length);
      }
      pos += length;
    }
  }
  if (isValidUtf8(out)) return out;
  // Bad escaped bytes were left as ASCII escapes above, so what is malformed here came in
  // unescaped.
  return decodeUtf8Lossy(out);
}

}  // namespace app
