#include "lib/utils/utf8.h"

#include <cstdint>
#include <cstring>

#include "base/unicode_text.h"

namespace app {
namespace {

// Runs of ASCII are checked eight bytes at a time.
bool startsEightAsciiBytes(std::string_view text, size_t pos) {
  if (text.size() - pos < 8) return false;
  uint64_t word;
  std::memcpy(&word, text.data() + pos, 8);
  return (word & 0x8080808080808080u) == 0;
}

}  // namespace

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
  if (pos + length > text.size()) return {kReplacementCharacter, 1};
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {kReplacementCharacter, 1};
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacementCharacter, 1};
  return {cp, length};
}

bool isValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (startsEightAsciiBytes(text, pos)) {
      pos += 8;
      continue;
    }
    auto [cp, len] = decodeUtf8At(text, pos);
    if (cp == kReplacementCharacter && len == 1) return false;
    pos += len;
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
