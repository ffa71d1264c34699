/*
 * Decodes and checks UTF-8. decodeUtf8At reads one character and moves at least one byte on, even
 * over malformed input. isValidUtf8 applies the same limits without building code points, and
 * decodeUtf8Lossy uses it to copy valid text whole before falling back on the decoder.
 */
#include "lib/utils/utf8.h"

#include <cstdint>
#include <cstring>

#include "base/unicode_text.h"

namespace app {
namespace {

// Runs of ASCII are checked eight bytes at a time.
bool eightAsciiBytesAt(const unsigned char* at) {
  uint64_t word;
  // memcpy may read from any alignment. The mask tests the top bit of each byte, so byte order
  // does not matter.
  std::memcpy(&word, at, 8);
  return (word & 0x8080808080808080u) == 0;
}

}  // namespace

// The caller must keep pos below text.size(), because the lead byte is read without a check.
std::pair<char32_t, size_t> decodeUtf8At(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  size_t length;
  char32_t cp;
  char32_t min;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {kReplacementCharacter, 1};
  }
  // A bad sequence costs one byte, so what follows is read afresh: E2 41 gives U+FFFD and then
  // "A".
  if (pos + length > text.size()) return {kReplacementCharacter, 1};
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {kReplacementCharacter, 1};
    // Each continuation byte adds six bits: for E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (next & 0x3F);
  }
  // min catches overlong forms: C0 AF comes to 0x2F, which is below 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacementCharacter, 1};
  return {cp, length};
}

bool isValidUtf8(std::string_view text) {
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = at + text.size();
  const auto continues = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  while (at < end) {
    const size_t left = size_t(end - at);
    // The length is tested first, as the word read takes eight bytes.
    if (left >= 8 && eightAsciiBytesAt(at)) {
      at += 8;
      continue;
    }
    const unsigned char lead = *at;
    if (lead < 0x80) {
      ++at;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // Two bytes; C0 and C1 would only spell ASCII again.
      if (left < 2 || !continues(at[1])) return false;
      at += 2;
    } else if ((lead & 0xF0) == 0xE0) {
      // Three bytes, at least U+0800 and no surrogate.
      if (left < 3 || !continues(at[1]) || !continues(at[2])) return false;
      // E0 9F BF would spell U+07FF, which fits two bytes.
      if (lead == 0xE0 && at[1] < 0xA0) return false;
      // ED A0 80 would be U+D800, the first surrogate.
      if (lead == 0xED && at[1] >= 0xA0) return false;
      at += 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      // Four bytes, from U+10000 to U+10FFFF.
      if (left < 4 || !continues(at[1]) || !continues(at[2]) || !continues(at[3])) return false;
      if (lead == 0xF0 && at[1] < 0x90) return false;
      // F4 90 80 80 would be U+110000, one past the last code point.
      if (lead == 0xF4 && at[1] >= 0x90) return false;
      at += 4;
    } else {
      return false;
    }
  }
  return true;
}

std::string decodeUtf8Lossy(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    auto [cp, len] = decodeUtf8At(bytes, pos);
    // A real U+FFFD in the text takes three bytes, so a length of 1 marks a malformed byte.
    if (len == 1 && cp == kReplacementCharacter) {
      quorvel::AppendUtf8(out, kReplacementCharacter);
    } else {
      out.append(bytes.substr(pos, len));
    }
    pos += len;
  }
  return out;
}

}  // namespace app
