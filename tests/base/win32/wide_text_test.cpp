/*
 * Checks the conversions between UTF-8, UTF-16 and the ANSI code page against exact results.
 * Tables of texts run through both directions, and malformed input is either replaced by U+FFFD or
 * rejected with an empty result. The ANSI test depends on the machine's code page and skips texts
 * it cannot hold.
 */
#include "base/win32/wide_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

TEST(WideText, ReplacesOrRejectsMalformedText) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring replaced;  // what kReplace gives; kReject gives it too when the text is valid
    bool valid;
  };
  const std::vector<Case> cases = {
      {"empty", "", L"", true},
      {"cyrillic", "\xd0\xbf\xd1\x80", L"\u043f\u0440", true},
      {"surrogate pair", "\xf0\x9f\x98\x80", L"\U0001F600", true},
      {"NUL kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3), true},
      {"lone continuation", "a\x80z", L"a\uFFFDz", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideFromUtf8(c.utf8), c.replaced) << c.name;
    // An empty result also belongs to the valid empty text, so it does not by itself tell a
    // rejection.
    EXPECT_EQ(WideFromUtf8(c.utf8, MalformedText::kReject), c.valid ? c.replaced : L"") << c.name;
    if (c.valid) EXPECT_EQ(Utf8FromWide(c.replaced, MalformedText::kReject), c.utf8) << c.name;
  }
  const std::wstring lone_surrogate = std::wstring(L"a") + wchar_t(0xD800) + L"b";
  // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
  EXPECT_EQ(Utf8FromWide(lone_surrogate), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(Utf8FromWide(lone_surrogate, MalformedText::kReject), "");
}

TEST(WideText, NulTerminatedFormsStopAtTheFirstNul) {
  EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
  const std::wstring with_nul(L"ab\0cd", 5);
  EXPECT_EQ(Utf8FromUtf16(with_nul.c_str()), "ab");
  EXPECT_EQ(Utf8FromUtf16(static_cast<const wchar_t*>(nullptr)), "");
}

// What the "A" calls read in the ANSI code page, as UTF-8: the same characters.
TEST(WideText, AnsiTextBecomesTheSameCharactersInUtf8) {
  EXPECT_EQ(Utf8FromAnsi(""), "");
  EXPECT_EQ(Utf8FromAnsi("C:\\Quorvel\\xray.exe"), "C:\\Quorvel\\xray.exe");
  for (const std::wstring text : {L"\u00e9t\u00e9", L"\u0436\u0443\u043a"}) {
    char ansi[32] = {};
    BOOL lossy = FALSE;
    // Length -1 counts the terminating NUL, so a result of 1 means no characters and 0 a failure.
    // For CP_UTF8 the call fails unless the lossy pointer is null.
    const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, ansi, sizeof ansi, nullptr,
                                           GetACP() == CP_UTF8 ? nullptr : &lossy);
    if (length <= 1 || lossy) continue;  // not in this code page
    EXPECT_EQ(Utf8FromAnsi(ansi), Utf8FromWide(text)) << GetACP();
  }
}

}  // namespace
}  // namespace quorvel
