/*
 * Pins the exact results of the text codecs, mostly through tables of input and expected output:
 * percent-encoding, Base64, UTF-8, text helpers and the JSON writer. The calls share no state, so
 * the tests run in any order, and many failures print the offending input. Strict decoders throw
 * FormatError where the lenient one keeps the text and the try variant gives nullopt. Two tests
 * use a second implementation as the reference instead of literals: the UTF-8 validator is held
 * against the decoder, and JsonWriter against dumpCompact.
 */
#include <gtest/gtest.h>

#include "lib/utils/base64.h"
#include "lib/utils/format_error.h"
#include "lib/utils/json_fields.h"
#include "lib/utils/json_writer.h"
#include "lib/utils/percent_encoding.h"
#include "lib/utils/text.h"
#include "lib/utils/utf8.h"

namespace app {
namespace {

TEST(PercentEncoding, ComponentKeepsOnlyUnreservedMarks) {
  // Escaping works on bytes, not characters: the two bytes D0 BF of one Cyrillic letter give two
  // escapes, with upper-case hex digits.
  const std::pair<std::string, std::string> cases[] = {
      {"abcXYZ019", "abcXYZ019"},
      {"-_.!~*'()", "-_.!~*'()"},
      {"a b", "a%20b"},
      {"a@b:c/d?e#f&g=h+i", "a%40b%3Ac%2Fd%3Fe%23f%26g%3Dh%2Bi"},
      {"50%", "50%25"},
      {"\xD0\xBF", "%D0%BF"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(encodeUriComponent(in), out) << in;
}

TEST(PercentEncoding, QueryWritesSpaceAsPlus) {
  // Stricter than the component form: "!" and "*" are escaped here, though encodeUriComponent
  // keeps them. The pairs stay in the order given, not sorted.
  EXPECT_EQ(encodeQuery({{"path", "/a b"}, {"x~y", "1.2-3_4"}, {"q", "!*"}}), "path=%2Fa+b&x~y=1.2-3_4&q=%21%2A");
  EXPECT_EQ(encodeQuery({}), "");
}

TEST(PercentEncoding, StrictDecodeReadsUtf8AndKeepsPlus) {
  EXPECT_EQ(percentDecode("a%40b+c"), "a@b+c");
  EXPECT_EQ(percentDecode("a+b", true), "a b");
  EXPECT_EQ(percentDecode("%D0%BF%d0%b0"), "\xD0\xBF\xD0\xB0");
  // "%C3%28" is made of two well-formed escapes and still fails: C3 needs a continuation byte and
  // 28 is "(". The decoded bytes are judged, not only the hex digits.
  for (const char* bad : {"%", "%z1", "50%", "%4", "%C3%28", "%FF"}) {
    EXPECT_THROW(percentDecode(bad), FormatError) << bad;
  }
}

// Escapes whose bytes are not UTF-8 stay as they were written, as a stray "%" does.
TEST(PercentEncoding, LenientDecodeKeepsWhatDoesNotDecode) {
  // The choice falls on each sequence, not on the whole text: in "%C3%28" the C3 stays escaped
  // while %28 becomes "(". Kept escapes retain their lower-case digits, and %ED%A0%80 stays
  // because it would spell a surrogate.
  const std::pair<std::string, std::string> cases[] = {
      {"50% off+x", "50% off x"}, {"%FF", "%FF"},           {"a%e2%82b", "a%e2%82b"},
      {"%C3%A9%FF", "\xC3\xA9%FF"}, {"%FF%C3%A9", "%FF\xC3\xA9"}, {"%C3%28", "%C3("},
      {"%ED%A0%80", "%ED%A0%80"},  {"%F0%9F%87%B7", "\xF0\x9F\x87\xB7"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(percentDecodeLenient(in, true), out) << in;
}

// Every escape becomes its byte, whether or not the bytes form UTF-8; a '%' that begins none stays.
TEST(PercentEncoding, BytesDecodeEveryEscapeAndKeepsTheRest) {
  // In "%%41" the first "%" begins no escape, so it is copied alone and reading resumes at the
  // next character, which gives "%A".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},          {"abc", "abc"},   {"%41", "A"},         {"x%41", "xA"},      {"%41x", "Ax"},
      {"%", "%"},        {"%4", "%4"},     {"x%4", "x%4"},       {"%%41", "%A"},      {"%z1%1z", "%z1%1z"},
      {"%FF%fe", "\xFF\xFE"}, {"a+b", "a+b"}, {"%D0%BF%20%23", "\xD0\xBF #"}, {"50%", "50%"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(percentDecodeBytes(in), out) << in;
}

TEST(Base64, EncodesStandardAlphabetWithPadding) {
  // FB FF splits into the six-bit values 62, 63 and 60, so this row reaches both "+" and "/" and
  // needs one "=".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xFB\xFF", "+/8="}};
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(base64Encode(in), out);
    EXPECT_EQ(base64Decode(out), in);
    EXPECT_EQ(tryBase64Decode(out), in);
  }
}

TEST(Base64, DecodeAcceptsUrlSafeButNotMissingPaddingOrSpace) {
  EXPECT_EQ(base64Decode("-_8="), "\xFB\xFF");
  // "Z===" holds only six bits, less than a byte, and "Zg=a" has data after its padding.
  for (const char* bad : {"Zg", "Zm8", "Zm 9v", "Zm9v\n", "Z===", "Zm9v#x", "Zg=a"}) {
    EXPECT_THROW(base64Decode(bad), FormatError) << bad;
    EXPECT_EQ(tryBase64Decode(bad), std::nullopt) << bad;
  }
}

TEST(Base64, NormalizeTurnsUrlSafeAndPads) {
  // Three characters need one "=" to fill a group of four and two need two; a full group gets
  // none.
  EXPECT_EQ(normalizeBase64("-_8"), "+/8=");
  EXPECT_EQ(normalizeBase64("Zg"), "Zg==");
  EXPECT_EQ(normalizeBase64("Zm9v"), "Zm9v");
}

TEST(Utf8, ValidatesAndReplaces) {
  // The text ends in a real U+FFFD, which is valid: the replacement character alone is no sign of
  // bad input.
  EXPECT_TRUE(isValidUtf8("plain \xF0\x9F\x87\xA9\xEF\xBF\xBD"));
  // In order: an overlong "/", a surrogate, a value above U+10FFFF, a sequence cut short and a
  // lone continuation byte.
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"}) {
    EXPECT_FALSE(isValidUtf8(bad)) << bad;
  }
  // The literals are split because "b" is a hex digit and would otherwise join the \xFF escape.
  EXPECT_EQ(decodeUtf8Lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

// The validator agrees with reading the text code point by code point, for every lead byte and
// every second byte, with continuations, ASCII or a cut end after them, alone and after ASCII.
TEST(Utf8, ValidatorAgreesWithTheDecoder) {
  const auto decodesWhole = [](std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
      const auto [codePoint, length] = decodeUtf8At(text, pos);
      // A malformed byte reads as U+FFFD of length 1, while a genuine U+FFFD takes three bytes;
      // only the length tells them apart.
      if (codePoint == kReplacementCharacter && length == 1) return false;
      pos += length;
    }
    return true;
  };
  for (int lead = 0; lead < 256; ++lead) {
    for (int second = 0; second < 256; ++second) {
      for (const std::string_view tail : {"", "\x80", "\xBF\xBF", "\x80\x80\x80", "a", "\x80" "a", "\xC0\x80"}) {
        std::string text{char(lead), char(second)};
        text += tail;
        for (const std::string& probe : {text, "ascii.. " + text, text + " ascii..."}) {
          // ASSERT ends the test at the first disagreement, which keeps over a million probes from
          // flooding the output.
          ASSERT_EQ(isValidUtf8(probe), decodesWhole(probe)) << lead << " " << second << " " << tail.size();
        }
      }
    }
  }
}

TEST(Text, TrimsUnicodeWhiteSpaceAndByteOrderMark) {
  EXPECT_EQ(trimUnicode("\xEF\xBB\xBF \t\xC2\xA0x y\xE3\x80\x80\r\n"), "x y");
  EXPECT_EQ(trimUnicode("   "), "");
  EXPECT_EQ(trimAscii(" \tx \n"), "x");
}

TEST(Text, SplitsLinesAtEveryBreak) {
  // "\r\n" counts as one break, and the final "\n" adds no empty line after "d".
  EXPECT_EQ(splitLines("a\r\nb\nc\rd\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(splitLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
}

TEST(Text, ReadsWholeNumbersOnly) {
  EXPECT_EQ(parseWholeNumber("443"), 443);
  EXPECT_EQ(parseWholeNumber(" -12 "), -12);
  EXPECT_EQ(parseWholeNumber("+7"), 7);
  // The last text exceeds 64 bits; it gives nullopt rather than a clamped or wrapped number.
  for (const char* bad : {"", "12.5", "1e3", "0x10", "12a", "-", "99999999999999999999"}) {
    EXPECT_EQ(parseWholeNumber(bad), std::nullopt) << bad;
  }
}

TEST(Text, LowerCaseCoversLatinGreekAndCyrillicAndUtf16UnitsOrderAsTheScreensCompare) {
  EXPECT_EQ(toLowerUnicode("Frankfurt ÄÖÜ ŁŹ Ÿ ΔΈ ЁЖ Ґ"), "frankfurt äöü łź ÿ δέ ёж ґ");
  // "×" sits among the Latin capitals in Unicode but has no lower case, so a plain range shift
  // would spoil it.
  EXPECT_EQ(toLowerUnicode("İ×ß 42 \xF0\x9F\x87\xA9"), "i×ß 42 \xF0\x9F\x87\xA9");
  // An emoji (two UTF-16 units from 0xD83C) sorts before U+FF21, as UTF-16 compares.
  EXPECT_LT(utf16Units("\xF0\x9F\x87\xA9"), utf16Units("\xEF\xBC\xA1"));
  // U+1F680 less 0x10000 is 0xF680: its upper bits 0x3D give D83D and its lower ten bits 0x280
  // give DE80.
  EXPECT_EQ(utf16Units("A\xF0\x9F\x9A\x80"), (std::u16string{u'A', char16_t(0xD83D), char16_t(0xDE80)}));
}

TEST(Text, EscapesLineBreaksForTheLog) {
  EXPECT_EQ(escapeForLog("a\r\n[2026] forged\tx\x01"), "a\\r\\n[2026] forged\\tx\\x01");
}

TEST(JsonWriter, WritesWhatTheCompactDumpWrites) {
  // The explicit length 14 keeps the embedded NUL; without it the string would end after "nul ".
  const std::string texts[] = {"", "plain", "quote \" back \\ slash /", std::string("nul \0 and \x01\x1f \x7f", 14),
                               "\b\f\n\r\t", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xF0\x9F\x87\xB7\xF0\x9F\x87\xBA",
                               "bad \xFF byte", "cut \xF0\x9F\x87", "\xED\xA0\x80 surrogate"};
  for (const std::string& text : texts) {
    JsonWriter out;
    out.beginObject().member(text, text).key("list").beginArray().value(text).value(7).value(true).null();
    // An empty optional has to be written as null, and a filled one as its plain value.
    out.value(std::optional<int>()).value(std::optional<bool>(false)).value(std::optional<std::string>(text));
    out.endArray().key("empty").beginObject().endObject().member("n", -3).endObject();
    const Json expected = {{text, text}, {"list", {text, 7, true, nullptr, nullptr, false, text}}, {"empty", Json::object()}, {"n", -3}};
    EXPECT_EQ(out.take(), dumpCompact(expected)) << text;
  }
}

}  // namespace
}  // namespace app
