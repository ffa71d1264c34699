/*
 * Turns a list of spans into runs and child boxes for one paragraph render object. RichText::build
 * settles the style of each span, and RawRichText copies the result into RenderRichParagraph.
 */
#include "toolkit/widgets/rich_text.h"

namespace toolkit {

namespace {

class RawRichText : public MultiChildRenderWidget<RenderRichParagraph> {
 public:
  RawRichText(std::vector<RenderRichParagraph::Run> runs, Widgets boxes, RichTextOptions o)
      : MultiChildRenderWidget(std::move(boxes)), runs(std::move(runs)), options(std::move(o)) {}
  void configure(RenderRichParagraph& r) const override {
    r.runs = runs;
    r.maxLines = options.maxLines;
    r.overflow = options.overflow;
    r.align = options.textAlign;
  }
  std::vector<RenderRichParagraph::Run> runs;
  RichTextOptions options;
};

}  // namespace

std::string RichText::plainText() const {
  std::string out;
  for (const auto& s : spans) {
    // Inline widgets leave no trace in the plain text, not even a placeholder.
    if (!s.widget) out += s.text;
  }
  return out;
}

WidgetRef RichText::build(BuildContext& context) const {
  TextStyle base = options.style ? *options.style : DefaultTextStyle::of(context);
  std::vector<RenderRichParagraph::Run> runs;
  Widgets boxes;
  for (const auto& s : spans) {
    if (s.widget) {
      // The run only marks the place of the widget. Runs flagged true and boxes are filled in the
      // same order, so the nth such run belongs to the nth box.
      runs.push_back({"", base, true});
      boxes.push_back(s.widget);
    } else {
      runs.push_back({s.text, s.style.value_or(base), false});
    }
  }
  RichTextOptions inner = options;
  // The key stays with the outer RichText.
  inner.key = {};
  return RawRichText(std::move(runs), std::move(boxes), inner);
}

}  // namespace toolkit
