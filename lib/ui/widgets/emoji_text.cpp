/*
 * Splits a text into runs and draws each by its kind: plain runs in the given style, emoji in an
 * emoji font, flags as small inline images. The spans are built anew at each build, and a text
 * that turns out to be one plain run takes a simpler path without rich text. A flag falls back to
 * its own characters when it has no image address or its image fails.
 */
#include "lib/ui/widgets/emoji_text.h"

#include "lib/ui/presentation/emoji.h"
#include "lib/ui/theme/app_theme.h"
#include "quorvel/build_settings.h"
#include "toolkit/material/images.h"

namespace app {

using namespace toolkit;

TextStyle emojiTextStyle(const TextStyle& base) {
  TextStyle style = base;
  // The text shaper maps emoji to the first of the fallback families that is installed.
  style.fontFamily = AppTheme::fontFamilyFallback().front();
  return style;
}

// A style without a font size counts as 14, giving 14.7; a size of 20 gives 21.
double flagImageSize(const TextStyle& base) { return (base.fontSize > 0 ? base.fontSize : 14) * 1.05; }

std::string emojiServiceBase() { return quorvel::build_settings::kEmojiCdnBase; }

std::vector<InlineSpan> EmojiText::buildSpans() const {
  // An empty text still yields one span, so the list is not empty here and build draws it as a
  // plain Text.
  if (text.empty()) return {InlineSpan::plain("", style)};
  const std::string base = options.serviceBase.empty() ? emojiServiceBase() : options.serviceBase;
  const double size = flagImageSize(style);
  std::vector<InlineSpan> spans;
  for (const EmojiSegment& segment : splitEmojiText(text)) {
    switch (segment.kind) {
      case EmojiSegmentKind::plain:
        spans.push_back(InlineSpan::plain(segment.text, style));
        break;
      case EmojiSegmentKind::flag:
        // A flag with no image address gets an empty one, which FlagImage takes as the sign to
        // draw text at once.
        spans.push_back(InlineSpan::inlineWidget(
            FlagImage(segment.text, flagImageUrl(base, segment.text).value_or(""), emojiTextStyle(style), size)));
        break;
      case EmojiSegmentKind::emoji:
        spans.push_back(InlineSpan::plain(segment.text, emojiTextStyle(style)));
        break;
    }
  }
  return spans;
}

WidgetRef EmojiText::build(BuildContext&) const {
  std::vector<InlineSpan> spans = buildSpans();
  // The style is compared too: a lone emoji is also one span without a widget, but it carries the
  // emoji font, which a Text in the base style would lose.
  if (spans.size() == 1 && !spans.front().widget && spans.front().style == style) {
    return Text(spans.front().text,
                {.style = style, .maxLines = 1, .overflow = options.overflow, .textAlign = TextAlign::center});
  }
  return RichText(std::move(spans),
                  {.style = style, .maxLines = 1, .overflow = options.overflow, .textAlign = TextAlign::center});
}

WidgetRef FlagImage::build(BuildContext&) const {
  TextOptions asText{.style = fallbackStyle, .maxLines = 1, .softWrap = false};
  if (url.empty()) return Text(flag, asText);
  // The error builder can run after this build has returned, so it holds copies of the flag and
  // the options instead of reaching into this widget.
  std::string shown = flag;
  return ImageNetwork(url, {.width = size,
                            .height = size,
                            .errorBuilder = [shown, asText](BuildContext&) -> WidgetRef { return Text(shown, asText); }});
}

}  // namespace app
