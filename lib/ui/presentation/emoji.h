// Emoji in server names: flags (pairs of regional indicators) and other emoji, found by code
// point, and the address of a flag's image at the emoji image service.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

bool isRegionalIndicator(char32_t c);
// The pictographic blocks a server name's emoji come from.
bool isEmojiCodePoint(char32_t c);
bool isSkinToneModifier(char32_t c);

enum class EmojiSegmentKind { plain, flag, emoji };

struct EmojiSegment {
  EmojiSegmentKind kind = EmojiSegmentKind::plain;
  std::string text;
  bool operator==(const EmojiSegment&) const = default;
};

// The text cut into plain runs, flags and emoji. An emoji is its code point with a following
// skin tone and variation selector, and the emoji joined to it by zero-width joiners (so a
// family or a rainbow flag stays one picture). A lone regional indicator is plain text.
std::vector<EmojiSegment> splitEmojiText(std::string_view text);

// The first flag or emoji in reading order, none when the text holds neither.
std::optional<std::string> firstEmoji(std::string_view text);

// The name without the first occurrence of `emoji`, white-space runs shortened to one blank,
// trimmed. Unchanged when either is empty.
std::string stripEmoji(std::string_view text, const std::optional<std::string>& emoji);

// "1f1e9-1f1ea" for the flag U+1F1E9 U+1F1EA (variation selectors ignored); none for anything
// that is not exactly two regional indicators.
std::optional<std::string> flagImageCode(std::string_view flag);

inline constexpr char kFlagImagePath[] = "/ajax/libs/twemoji/14.0.2/72x72/";

// The image of a flag at the emoji image service `serviceBase` (an absolute http or https
// address); none for a text that is not a flag or a base that is not such an address, so no
// other part of a name ever reaches the service.
std::optional<std::string> flagImageUrl(std::string_view serviceBase, std::string_view flag);

}  // namespace app
