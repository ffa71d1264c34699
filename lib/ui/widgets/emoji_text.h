// A one-line, centred text in which country flags are small images from the emoji image
// service and other emoji are drawn with the system's emoji fonts.
#pragma once

#include <string>
#include <vector>

#include "toolkit/widgets/rich_text.h"

namespace app {

// `base` drawn with the emoji fonts (the theme's fallback families, in their order).
toolkit::TextStyle emojiTextStyle(const toolkit::TextStyle& base);
// Width and height of a flag image: the font size times 1.05.
double flagImageSize(const toolkit::TextStyle& base);
// The emoji image service of the build's settings.
std::string emojiServiceBase();

struct EmojiTextOptions {
  toolkit::TextOverflow overflow = toolkit::TextOverflow::clip;
  // Where flag images come from; empty: the build's setting.
  std::string serviceBase;
  toolkit::Key key;
};

class EmojiText : public toolkit::StatelessWidget {
 public:
  EmojiText(std::string text, toolkit::TextStyle style, EmojiTextOptions options = {})
      : StatelessWidget(options.key), text(std::move(text)), style(std::move(style)), options(std::move(options)) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;

  // The spans drawn: plain runs in the base style, flags as images (their text drawn in the
  // emoji fonts when the image cannot be had), other emoji in the emoji fonts.
  std::vector<toolkit::InlineSpan> buildSpans() const;

  std::string text;
  toolkit::TextStyle style;
  EmojiTextOptions options;
};

// A flag's image, or the flag as text when it cannot be loaded.
class FlagImage : public toolkit::StatelessWidget {
 public:
  FlagImage(std::string flag, std::string url, toolkit::TextStyle fallbackStyle, double size)
      : flag(std::move(flag)), url(std::move(url)), fallbackStyle(std::move(fallbackStyle)), size(size) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;

  std::string flag;
  std::string url;  // empty: no image service, the text at once
  toolkit::TextStyle fallbackStyle;
  double size;
};

}  // namespace app
