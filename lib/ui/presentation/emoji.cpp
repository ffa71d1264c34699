/*
 * Finds flags and other emoji in a text, cuts the text around them, removes one, and builds the
 * image address of a flag. Text is decoded to code points for the scanning and encoded back to
 * UTF-8 for the results. splitEmojiText and firstEmoji share isFlagAt and emojiEnd, so they agree
 * on where a picture ends; a change to either helper moves both.
 */
#include "lib/ui/presentation/emoji.h"

#include <cstdio>

#include "base/unicode_text.h"
#include "lib/utils/text.h"
#include "lib/utils/utf8.h"
#include "platform/url.h"

namespace app {
namespace {

constexpr char32_t kVariationSelector16 = 0xFE0F;
constexpr char32_t kZeroWidthJoiner = 0x200D;

std::u32string codePoints(std::string_view text) {
  std::u32string out;
  for (size_t pos = 0; pos < text.size();) {
    auto [cp, length] = decodeUtf8At(text, pos);
    out.push_back(cp);
    pos += length;
  }
  return out;
}

std::string utf8Of(std::u32string_view points) {
  std::string out;
  for (char32_t cp : points) quorvel::AppendUtf8(out, cp);
  return out;
}

// Indicators pair up from the left as splitEmojiText steps over them: three in a row give one flag
// and one plain character.
bool isFlagAt(const std::u32string& points, size_t i) {
  return i + 1 < points.size() && isRegionalIndicator(points[i]) && isRegionalIndicator(points[i + 1]);
}

// The end of the emoji that starts at `i` (an emoji code point): its skin tone and variation
// selector, then every emoji joined to it.
size_t emojiEnd(const std::u32string& points, size_t i) {
  size_t end = i + 1;
  auto takeModifiers = [&] {
    if (end < points.size() && isSkinToneModifier(points[end])) ++end;
    if (end < points.size() && points[end] == kVariationSelector16) ++end;
  };
  takeModifiers();
  // A joiner is taken only together with an emoji after it, so a trailing one stays outside. For
  // emoji, joiner, emoji starting at 0, `end` goes from 1 to 3.
  while (end + 1 < points.size() && points[end] == kZeroWidthJoiner && isEmojiCodePoint(points[end + 1])) {
    end += 2;
    takeModifiers();
  }
  return end;
}

}  // namespace

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Regional indicators lie outside these ranges, which is why a lone one ends up as plain text.
// Skin tones lie inside the first range, so a tone with no emoji before it counts as an emoji
// itself.
bool isEmojiCodePoint(char32_t c) {
  return (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x1F000 && c <= 0x1F02F) || (c >= 0x2600 && c <= 0x27BF);
}

bool isSkinToneModifier(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }

std::vector<EmojiSegment> splitEmojiText(std::string_view text) {
  const std::u32string points = codePoints(text);
  std::vector<EmojiSegment> segments;
  std::u32string plain;
  // Has to run before a flag or emoji is added and once more after the loop; otherwise segments
  // would change order or the last plain run would be lost.
  auto flushPlain = [&] {
    if (plain.empty()) return;
    segments.push_back({EmojiSegmentKind::plain, utf8Of(plain)});
    plain.clear();
  };
  for (size_t i = 0; i < points.size();) {
    if (isFlagAt(points, i)) {
      flushPlain();
      segments.push_back({EmojiSegmentKind::flag, utf8Of(std::u32string_view(points).substr(i, 2))});
      i += 2;
    } else if (isEmojiCodePoint(points[i])) {
      flushPlain();
      const size_t end = emojiEnd(points, i);
      segments.push_back({EmojiSegmentKind::emoji, utf8Of(std::u32string_view(points).substr(i, end - i))});
      i = end;
    } else {
      plain.push_back(points[i]);
      ++i;
    }
  }
  flushPlain();
  return segments;
}

std::optional<std::string> firstEmoji(std::string_view text) {
  const std::u32string points = codePoints(text);
  for (size_t i = 0; i < points.size(); ++i) {
    if (isFlagAt(points, i)) return utf8Of(std::u32string_view(points).substr(i, 2));
    if (isEmojiCodePoint(points[i])) return utf8Of(std::u32string_view(points).substr(i, emojiEnd(points, i) - i));
  }
  return std::nullopt;
}

std::string stripEmoji(std::string_view text, const std::optional<std::string>& emoji) {
  if (text.empty() || !emoji || emoji->empty()) return std::string(text);
  std::string removed(text);
  // Taking an emoji from between two words leaves both blanks behind: "A", flag, "B" becomes "A
  // B", which the loop below shortens to "A B". That clean-up also runs when the emoji was not
  // found.
  if (size_t at = removed.find(*emoji); at != std::string::npos) removed.erase(at, emoji->size());
  // Runs of two or more white-space characters become one blank.
  const std::u32string points = codePoints(removed);
  std::u32string collapsed;
  for (size_t i = 0; i < points.size();) {
    size_t run = i;
    while (run < points.size() && isUnicodeWhiteSpace(points[run])) ++run;
    // A single white-space character is copied as it is, so a lone tab inside the name remains a
    // tab.
    if (run - i >= 2) {
      collapsed.push_back(U' ');
      i = run;
    } else {
      collapsed.push_back(points[i]);
      ++i;
    }
  }
  return trimUnicode(utf8Of(collapsed));
}

std::optional<std::string> flagImageCode(std::string_view flag) {
  std::u32string points;
  for (char32_t cp : codePoints(flag)) {
    if (cp != kVariationSelector16) points.push_back(cp);
  }
  if (points.size() != 2 || !isRegionalIndicator(points[0]) || !isRegionalIndicator(points[1])) return std::nullopt;
  char code[24];
  // Each indicator prints as five hex digits, so the code takes 11 characters and the terminator,
  // well within the buffer.
  std::snprintf(code, sizeof code, "%x-%x", unsigned(points[0]), unsigned(points[1]));
  return std::string(code);
}

std::optional<std::string> flagImageUrl(std::string_view serviceBase, std::string_view flag) {
  std::optional<std::string> code = flagImageCode(flag);
  if (!code || !platform::isHttpUrl(serviceBase)) return std::nullopt;
  // kFlagImagePath begins with a slash, so those at the end of the base are dropped to avoid
  // doubling it.
  std::string base(serviceBase);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + kFlagImagePath + *code + ".png";
}

}  // namespace app
