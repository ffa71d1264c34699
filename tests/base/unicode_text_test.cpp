/*
 * Checks both directions of UTF-8 and UTF-16 conversion, which treat bad input differently:
 * towards UTF-8 one bad unit empties the whole result, while towards UTF-16 bad bytes become
 * U+FFFD and the rest stays. On Windows the same tables also run through the wide-character
 * versions.
 */
#include "base/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include "base/win32/wide_text.h"
#endif

namespace quorvel {
namespace {

struct Utf16Case {
  const char* name;
  std::u16string input;
  std::string expected;
};

TEST(Utf8FromUtf16, ConvertsOrGivesEmptyText) {
  // The emoji is the pair D83D DE00 and becomes one four-byte sequence, not two of three bytes. In
  // the lone surrogate cases the valid "a" is dropped too.
  const std::vector<Utf16Case> cases = {
      {"empty", u"", ""},
      {"ascii", u"hello", "hello"},
      {"cyrillic", u"\u043f\u0440\u0438\u0432\u0435\u0442", "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
      {"bmp three bytes", u"\u20ac", "\xe2\x82\xac"},
      {"surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
      {"lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", ""},
      {"lone low surrogate", std::u16string(u"a") + char16_t(0xDC00), ""},
      {"high surrogate at end", std::u16string(u"a") + char16_t(0xD83D), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FromUtf16(c.input.c_str()), c.expected) << c.name;
#ifdef _WIN32
    // wchar_t is 16 bits wide on Windows, so the same units can be read through either pointer
    // type.
    EXPECT_EQ(Utf8FromUtf16(reinterpret_cast<const wchar_t*>(c.input.c_str())), c.expected) << c.name << " (Win32)";
#endif
  }
  EXPECT_EQ(Utf8FromUtf16(static_cast<const char16_t*>(nullptr)), "");
}

TEST(Utf8ToUtf16, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string input;
    std::u16string expected;
    bool same_on_windows = true;  // how many U+FFFD a bad sequence gives is the platform's choice
  };
  // "ab\0cd" is given with its length of 5, so the NUL really reaches the converter, which stops
  // there.
  const std::vector<Case> cases = {
      {"empty", "", u""},
      {"ascii", "abc", u"abc"},
      {"two byte", "\xd0\xbf", u"\u043f"},
      {"four byte", "\xf0\x9f\x98\x80", u"\U0001F600"},
      {"lone continuation", "a\x80z", u"a\uFFFDz"},
      {"truncated sequence", "a\xe2\x82", u"a\uFFFD", false},
      {"overlong", "\xc0\xaf", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xed\xa0\x80", u"\uFFFD", false},
      {"stops at NUL", std::string("ab\0cd", 5), u"ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.input), c.expected) << c.name;
#ifdef _WIN32
    const std::wstring wide = Utf8ToWide(c.input);
    const std::u16string converted(wide.begin(), wide.end());
    if (c.same_on_windows) {
      EXPECT_EQ(converted, c.expected) << c.name << " (Win32)";
    } else {
      // Here the count of replacements may differ, so one is enough.
      EXPECT_NE(converted.find(u'\uFFFD'), std::u16string::npos) << c.name << " (Win32)";
    }
#endif
  }
}

}  // namespace
}  // namespace quorvel
