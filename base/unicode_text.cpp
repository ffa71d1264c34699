/*
 * Converts between UTF-8 and UTF-16 one code point at a time: each direction decodes a sequence,
 * checks it and passes the value to the appender for the other encoding. The two treat bad input
 * differently: an unpaired surrogate discards the whole UTF-16 text, while bad UTF-8 is replaced
 * and reading goes on.
 */
#include "base/unicode_text.h"

namespace quorvel {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// The lead byte's high bits tell the length and each later byte carries six bits: U+20AC becomes
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Expects a valid code point, since nothing is checked here. Above U+FFFF the value less 0x10000
// is split into two ten-bit halves: U+1F600 leaves 0xF600, which gives D83D DE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    if (c == u'\0') break;
    if (IsHighSurrogate(c)) {
      if (i + 1 >= utf16.size() || !IsLowSurrogate(utf16[i + 1])) return {};
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (IsLowSurrogate(c)) {
      return {};
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::string Utf8FromUtf16(const char16_t* utf16) {
  if (utf16 == nullptr) return {};
  return Utf8FromUtf16(std::u16string_view(utf16));
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(utf8[k]); };
  while (i < utf8.size()) {
    const unsigned char b0 = byte(i);
    if (b0 == 0) break;
    char32_t cp = 0xFFFD;
    size_t len = 1;
    size_t need = 0;
    // The smallest value that needs this length; a lower one is an overlong form and is refused,
    // as E0 80 80 is.
    char32_t min = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3, cp = b0 & 0x07, min = 0x10000;
    }
    // Stray continuation bytes and the leads C0, C1 and F5 to FF keep need at 0, so each becomes
    // one U+FFFD.
    if (need > 0) {
      size_t k = 1;
      for (; k <= need && i + k < utf8.size(); ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) break;
        cp = (cp << 6) | (b & 0x3F);
      }
      if (k == need + 1 && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
        len = need + 1;
      } else {
        cp = 0xFFFD;
        // For E2 82 41, k stops at 2: one U+FFFD covers E2 82, and 41 is read next as "A".
        len = k;  // the lead byte and the continuation bytes read so far form one bad sequence
      }
    }
    AppendUtf16(out, cp);
    i += len;
  }
  return out;
}

}  // namespace quorvel
