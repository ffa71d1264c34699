/*
 * Checks how text is cut into plain, flag and emoji segments, how a server name gives up its first
 * emoji, and how a flag becomes an image address. Each test walks a table or list and prints the
 * failing input. The macros are UTF-8 string literals, so writing them side by side joins them
 * into one sequence at compile time; their names work only outside quotes.
 */
#include "lib/ui/presentation/emoji.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

using Kind = EmojiSegmentKind;

// Names of the code points used below.
#define DE "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"   // U+1F1E9 U+1F1EA
#define US "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8"   // U+1F1FA U+1F1F8
// The first half of DE, so that an indicator without a partner, or an odd number of them in a row,
// can be spelled.
#define D_ALONE "\xF0\x9F\x87\xA9"              // U+1F1E9
#define ROCKET "\xF0\x9F\x9A\x80"               // U+1F680
#define THUMBS "\xF0\x9F\x91\x8D"               // U+1F44D
#define TONE3 "\xF0\x9F\x8F\xBD"                // U+1F3FD
#define VS16 "\xEF\xB8\x8F"                     // U+FE0F
#define HEART "\xE2\x9D\xA4"                    // U+2764
#define ZWJ "\xE2\x80\x8D"                      // U+200D
#define MAN "\xF0\x9F\x91\xA8"                  // U+1F468
#define WOMAN "\xF0\x9F\x91\xA9"                // U+1F469
#define GIRL "\xF0\x9F\x91\xA7"                 // U+1F467
#define WHITE_FLAG "\xF0\x9F\x8F\xB3"           // U+1F3F3
#define RAINBOW "\xF0\x9F\x8C\x88"              // U+1F308
#define KEYCAP "\xE2\x83\xA3"                   // U+20E3
#define MAHJONG "\xF0\x9F\x80\x84"              // U+1F004

TEST(EmojiSplitting, CutsTextIntoPlainRunsFlagsAndEmoji) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<EmojiSegment> segments;
  };
  // Indicators pair up from the left: D, D, E gives a flag of the first two and leaves E as plain
  // text. A joiner belongs to an emoji only when another emoji follows it; before "x" it starts
  // the next plain run.
  const std::vector<Case> cases = {
      {"plain text", "Frankfurt 1", {{Kind::plain, "Frankfurt 1"}}},
      {"empty", "", {}},
      {"flag before a name", DE " Frankfurt", {{Kind::flag, DE}, {Kind::plain, " Frankfurt"}}},
      {"two flags in a row", DE US, {{Kind::flag, DE}, {Kind::flag, US}}},
      {"lone regional indicator", "A " D_ALONE " B", {{Kind::plain, "A " D_ALONE " B"}}},
      {"regional indicator before a flag", D_ALONE DE, {{Kind::flag, D_ALONE "\xF0\x9F\x87\xA9"}, {Kind::plain, "\xF0\x9F\x87\xAA"}}},
      {"emoji between words", "fast " ROCKET " lane", {{Kind::plain, "fast "}, {Kind::emoji, ROCKET}, {Kind::plain, " lane"}}},
      {"skin tone and selector", THUMBS TONE3 VS16 "ok", {{Kind::emoji, THUMBS TONE3 VS16}, {Kind::plain, "ok"}}},
      {"skin tone alone", THUMBS TONE3, {{Kind::emoji, THUMBS TONE3}}},
      {"symbol with selector", HEART VS16, {{Kind::emoji, HEART VS16}}},
      {"family joined by ZWJ", MAN ZWJ WOMAN ZWJ GIRL " home", {{Kind::emoji, MAN ZWJ WOMAN ZWJ GIRL}, {Kind::plain, " home"}}},
      {"rainbow flag joined by ZWJ", WHITE_FLAG VS16 ZWJ RAINBOW, {{Kind::emoji, WHITE_FLAG VS16 ZWJ RAINBOW}}},
      {"trailing ZWJ stays plain", ROCKET ZWJ "x", {{Kind::emoji, ROCKET}, {Kind::plain, ZWJ "x"}}},
      {"keycap is plain text", "1" VS16 KEYCAP " one", {{Kind::plain, "1" VS16 KEYCAP " one"}}},
      {"mahjong tile", MAHJONG, {{Kind::emoji, MAHJONG}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitEmojiText(c.text), c.segments) << c.name;
  }
}

TEST(EmojiSplitting, ServerNamesGiveTheirFirstEmojiAndTheNameWithoutIt) {
  struct Case {
    std::string remark;
    std::optional<std::string> emoji;
    std::string shown;
  };
  // Only the first emoji goes, so the flag after the rocket stays. Where one is removed, runs of
  // blanks shrink to one space and the ends are trimmed: two spaces, "Tab", two tabs, "Name",
  // space becomes "Tab Name". Without an emoji the remark keeps its spacing exactly.
  const std::vector<Case> cases = {
      {DE " Frankfurt", DE, "Frankfurt"},
      {"Frankfurt " ROCKET " fast", ROCKET, "Frankfurt fast"},
      {"Berlin " ROCKET " " DE, ROCKET, "Berlin " DE},
      {THUMBS TONE3 VS16, THUMBS TONE3 VS16, ""},
      {"Solo " D_ALONE, std::nullopt, "Solo " D_ALONE},
      {"", std::nullopt, ""},
      {"  spaced \t\t name  ", std::nullopt, "  spaced \t\t name  "},
      {DE "  Tab\t\tName ", DE, "Tab Name"},
      {"Family " MAN ZWJ WOMAN, MAN ZWJ WOMAN, "Family"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> emoji = firstEmoji(c.remark);
    EXPECT_EQ(emoji, c.emoji) << c.remark;
    // Takes the emoji just found, not the expected one, so the two functions are checked as a
    // pair.
    EXPECT_EQ(stripEmoji(c.remark, emoji), c.shown) << c.remark;
  }
}

TEST(FlagImageAddress, OnlyFlagsReachTheImageServiceUnderItsPath) {
  EXPECT_EQ(flagImageCode(DE), "1f1e9-1f1ea");
  // A trailing selector adds nothing to the code, so both spellings share one image.
  EXPECT_EQ(flagImageCode(DE VS16), "1f1e9-1f1ea");
  EXPECT_EQ(flagImageUrl("https://cdn.example.net", US),
            "https://cdn.example.net/ajax/libs/twemoji/14.0.2/72x72/1f1fa-1f1f8.png");
  // A base that ends in a slash must not give a double slash in the address.
  EXPECT_EQ(flagImageUrl("http://127.0.0.1:8080/", DE),
            "http://127.0.0.1:8080/ajax/libs/twemoji/14.0.2/72x72/1f1e9-1f1ea.png");
  // Exactly one flag is accepted: two in a row are refused, as is the quoted "DE", which is two
  // plain letters here and not the macro.
  for (const std::string& notAFlag : {std::string(ROCKET), std::string(D_ALONE), std::string(DE US),
                                      std::string("../../x"), std::string("DE"), std::string()}) {
    EXPECT_EQ(flagImageCode(notAFlag), std::nullopt) << notAFlag;
    EXPECT_EQ(flagImageUrl("https://cdn.example.net", notAFlag), std::nullopt) << notAFlag;
  }
  // A base without an http or https scheme gives no address, even for a valid flag.
  for (const char* base : {"", "cdn.example.net", "file:///c:/emoji", "javascript:alert(1)"}) {
    EXPECT_EQ(flagImageUrl(base, DE), std::nullopt) << base;
  }
}

}  // namespace
}  // namespace app
