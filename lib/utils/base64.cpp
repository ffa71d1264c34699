/*
 * Turns bytes into padded Base64 and back through two decoders. The strict one, decodeInto, works
 * out the output size from the padded length and reports the fault it met, which base64Decode
 * turns into an exception and tryBase64Decode into an empty result. The lenient one,
 * decodeUnpadded, walks the text once, takes whole groups of four where it can and goes character
 * by character through the rest. Both read digits through tables built at compile time.
 */
#include "lib/utils/base64.h"

#include <array>
#include <cstdint>
#include <optional>

#include "lib/utils/format_error.h"
#include "lib/utils/text.h"
#include "lib/utils/utf8.h"

namespace app {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte as a Base64 digit of either alphabet; -1 for every other byte.
constexpr std::array<int8_t, 256> kSextets = [] {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  // The URL-safe digits share the values of '+' and '/', so a text may even mix both alphabets.
  table['-'] = 62;
  table['_'] = 63;
  return table;
}();

int sextet(char c) { return kSextets[static_cast<unsigned char>(c)]; }

// A digit's bits at each place of a group of four, and a mark above them for every other byte:
// one lookup a character and one test a group.
constexpr uint32_t kNotADigit = 0xFF000000u;
using PlaceTable = std::array<uint32_t, 256>;
constexpr std::array<PlaceTable, 4> kPlaces = [] {
  std::array<PlaceTable, 4> places{};
  for (int place = 0; place < 4; ++place) {
    for (int c = 0; c < 256; ++c) {
      const int digit = kSextets[c];
      // Place 0 shifts by 18 and place 3 by 0, so the four entries of a group combine into one
      // 24-bit number.
      places[place][c] = digit < 0 ? kNotADigit : uint32_t(digit) << (18 - 6 * place);
    }
  }
  return places;
}();

// Four digits into three bytes; false when one is no digit.
bool decodeQuad(const char* from, char* to) {
  const auto at = [from](int i) { return static_cast<unsigned char>(from[i]); };
  const uint32_t n = kPlaces[0][at(0)] | kPlaces[1][at(1)] | kPlaces[2][at(2)] | kPlaces[3][at(3)];
  // Digit bits stay below bit 24, so a bad character shows in the top byte. Nothing is written
  // before this test, which lets decodeUnpadded read the same group again character by character.
  if ((n & kNotADigit) != 0) return false;
  to[0] = static_cast<char>(n >> 16);
  to[1] = static_cast<char>(n >> 8);
  to[2] = static_cast<char>(n);
  return true;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  // Four characters for each three bytes begun: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for fewer than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One byte left gives two digits and "==", two give three digits and "=": "A" becomes "QQ==".
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

enum class DecodeFault { kNone, kLength, kCharacter };

DecodeFault decodeInto(std::string_view text, std::string& out) {
  if (text.size() % 4 != 0) return DecodeFault::kLength;
  // At most two '=' count as padding; a third stays in the body and fails there as no digit.
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view body = text.substr(0, text.size() - padding);
  const size_t quads = body.size() / 4;
  const size_t rest = body.size() % 4;  // 0, 2 or 3: the length is a multiple of four
  // Sized first, since the bytes are written through a raw pointer. "QUI=" has a body of 3, so no
  // whole group, a rest of 3 and 2 bytes.
  out.assign(quads * 3 + (rest == 0 ? 0 : rest - 1), '\0');
  char* to = out.data();
  const char* from = body.data();
  for (size_t i = 0; i < quads; ++i, from += 4, to += 3) {
    if (!decodeQuad(from, to)) return DecodeFault::kCharacter;
  }
  if (rest > 0) {
    const int a = sextet(from[0]), b = sextet(from[1]), c = rest == 3 ? sextet(from[2]) : 0;
    // The -1 of a bad character keeps its sign bit through the OR, so one test covers all three.
    if ((a | b | c) < 0) return DecodeFault::kCharacter;
    const uint32_t n = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6);
    to[0] = static_cast<char>(n >> 16);
    if (rest == 3) to[1] = static_cast<char>(n >> 8);
  }
  return DecodeFault::kNone;
}

}  // namespace

std::string base64Decode(std::string_view text) {
  std::string out;
  switch (decodeInto(text, out)) {
    case DecodeFault::kLength: throw FormatError("Invalid length, must be a multiple of four");
    case DecodeFault::kCharacter: throw FormatError("Invalid character in Base64");
    case DecodeFault::kNone: break;
  }
  return out;
}

std::optional<std::string> tryBase64Decode(std::string_view text) {
  std::string out;
  if (decodeInto(text, out) != DecodeFault::kNone) return std::nullopt;
  return out;
}

namespace {

std::optional<std::string> decodeUnpadded(std::string_view text, bool skipWhiteSpace) {
  // Room for the whole groups and a partial last one; cut to the written length at the end.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  char* to = out.data();
  const char* const begin = text.data();
  const size_t size = text.size();
  uint32_t bits = 0;
  int pending = 0;  // digits of the group not yet written
  size_t padding = 0;
  size_t pos = 0;
  while (pos < size) {
    // Whole groups of four digits, the common case, go at once.
    if (pending == 0 && padding == 0 && pos + 4 <= size && decodeQuad(begin + pos, to)) {
      to += 3;
      pos += 4;
      continue;
    }
    // Reached for the tail, for padding and white space, and while a group split by white space is
    // still incomplete.
    const auto c = static_cast<unsigned char>(begin[pos]);
    if (const int digit = kSextets[c]; digit >= 0) {
      // A digit after '=' fails, which keeps padding at the end.
      if (padding > 0) return std::nullopt;
      bits = (bits << 6) | uint32_t(digit);
      if (++pending == 4) {
        *to++ = static_cast<char>(bits >> 16);
        *to++ = static_cast<char>(bits >> 8);
        *to++ = static_cast<char>(bits);
        pending = 0;
      }
      ++pos;
    } else if (c == '=') {
      ++padding;
      ++pos;
    } else if (!skipWhiteSpace) {
      return std::nullopt;
    } else if (c < 0x80) {
      if (!isAsciiSpace(static_cast<char>(c))) return std::nullopt;
      ++pos;
    } else {
      // White space beyond ASCII takes several bytes, so the step is the decoded length.
      const auto [codePoint, length] = decodeUtf8At(text, pos);
      if (!isUnicodeWhiteSpace(codePoint)) return std::nullopt;
      pos += length;
    }
  }
  // A last group of two digits may be followed by two '=', one of three by one.
  const size_t allowedPadding = pending == 2 ? 2 : pending == 3 ? 1 : 0;
  // A single leftover digit holds 6 bits, too few for a byte. Padding may be missing but not in
  // excess: "QQ", "QQ=" and "QQ==" pass, "QQ===" fails.
  if (pending == 1 || padding > allowedPadding) return std::nullopt;
  if (pending == 2) {
    *to++ = static_cast<char>(bits >> 4);
  } else if (pending == 3) {
    *to++ = static_cast<char>(bits >> 10);
    *to++ = static_cast<char>(bits >> 2);
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

}  // namespace

std::optional<std::string> tryBase64DecodeUnpadded(std::string_view text) { return decodeUnpadded(text, false); }

std::optional<std::string> tryBase64DecodeSpaced(std::string_view text) { return decodeUnpadded(text, true); }

// A length one above a multiple of four gets three '=', which base64Decode still rejects.
std::string normalizeBase64(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  while (out.size() % 4 != 0) out += '=';
  return out;
}

}  // namespace app
