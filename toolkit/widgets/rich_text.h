#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/rendering/render_rich_text.h"
#include "toolkit/widgets/basic.h"

namespace toolkit {

// A piece of rich text: text in a style (the paragraph's style when none) or an inline widget.
struct InlineSpan {
  std::string text;
  std::optional<TextStyle> style;
  WidgetRef widget;
  static InlineSpan plain(std::string text, std::optional<TextStyle> style = {}) { return {std::move(text), style, {}}; }
  static InlineSpan inlineWidget(WidgetRef widget) { return {{}, {}, std::move(widget)}; }
};

struct RichTextOptions {
  std::optional<TextStyle> style;  // default: the surrounding DefaultTextStyle
  int maxLines = 0;
  TextOverflow overflow = TextOverflow::clip;
  TextAlign textAlign = TextAlign::left;
  Key key;
};

class RichText : public StatelessWidget {
 public:
  explicit RichText(std::vector<InlineSpan> spans, RichTextOptions o = {})
      : StatelessWidget(o.key), spans(std::move(spans)), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  std::string plainText() const;
  std::vector<InlineSpan> spans;
  RichTextOptions options;
};

}  // namespace toolkit
