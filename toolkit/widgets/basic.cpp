/*
 * Builds the composite widgets out of simpler ones and tells which child of an IndexedStack is
 * onstage. The build methods keep no state: each result follows from the widget's options and from
 * what the context supplies, the default text style for Text and Icon and the media padding for
 * SafeArea. Layers are wrapped from the inside out, so the order of the steps is the nesting.
 */
#include "toolkit/widgets/basic.h"

#include "toolkit/widgets/media_query.h"

namespace toolkit {

namespace {

class IndexedStackElement : public RenderObjectElement {
 public:
  bool isChildOnstage(const Element& child) const override {
    int index = static_cast<const IndexedStack&>(widget()).index;
    // Reads the index from the current widget and compares addresses. An index outside the list,
    // such as -1, leaves no child onstage.
    const auto& kids = childElements();
    return index >= 0 && std::size_t(index) < kids.size() && kids[std::size_t(index)].get() == &child;
  }
};

}  // namespace

std::unique_ptr<Element> IndexedStack::createElement() const { return std::make_unique<IndexedStackElement>(); }

// Each step wraps the one before, so padding lies inside the painted box, the size covers both,
// and the margin stays outside. Reordering the steps changes the layout.
WidgetRef Container::build(BuildContext&) const {
  const ContainerOptions& o = options;
  WidgetRef current = o.child;
  if (o.alignment) current = Align(*o.alignment, current);
  if (o.padding != EdgeInsets{}) current = Padding(o.padding, current);
  if (o.clip && o.decoration && !o.decoration->borderRadius.isZero()) current = ClipRRect(o.decoration->borderRadius, current);
  // A decoration wins: color is used only without one.
  if (o.decoration) {
    current = DecoratedBox(*o.decoration, current);
  } else if (o.color) {
    current = ColoredBox(*o.color, current);
  }
  BoxConstraints c = o.constraints.value_or(BoxConstraints{});
  if (o.width || o.height) {
    // -1 stands for a side that was not given.
    c = BoxConstraints::tightFor(o.width.value_or(-1), o.height.value_or(-1)).enforce(c);
  }
  if (c != BoxConstraints{}) current = ConstrainedBox(c, current);
  // With no child, size or alignment there is nothing to take a size from, so the box asks for
  // infinite space. The test looks at o.child because current may already hold a decoration.
  if (!o.child && c == BoxConstraints{} && !o.alignment) {
    current = ConstrainedBox(BoxConstraints::tight({kInfinity, kInfinity}).enforce(BoxConstraints{}), current);
  }
  if (o.margin != EdgeInsets{}) current = Padding(o.margin, current);
  return current;
}

WidgetRef Text::build(BuildContext& context) const {
  // A given style is used whole; the inherited one serves only when none is given.
  TextStyle style = options.style ? *options.style : DefaultTextStyle::of(context);
  TextOptions inner = options;
  // The key already belongs to the Text itself, so the inner widget goes without.
  inner.key = {};
  return RawText(data, style, inner);
}

WidgetRef Icon::build(BuildContext& context) const {
  if (icon.painter) {
    double side = size.value_or(24);
    Color c = color.value_or(DefaultTextStyle::of(context).color);
    // Copied into the painter, which may run after this build has returned.
    IconData glyph = icon;
    return SizedBox::square(side, CustomPaint({.painter = [glyph, side, c](Canvas& canvas, Size) {
                                                 glyph.painter(canvas, glyph, side, c);
                                               }}));
  }
  TextStyle style = DefaultTextStyle::of(context);
  style.fontFamily = icon.fontFamily;
  style.fontSize = size.value_or(24);
  // Keeps the line as tall as the font size, so the glyph fits the square below.
  style.height = 1;
  if (color) style.color = *color;
  std::string glyph;
  std::uint32_t cp = icon.codePoint;
  // Encodes the code point as UTF-8, with the length chosen by its size: U+E5CD takes the
  // three-byte branch and becomes EE 97 8D.
  if (cp < 0x80) {
    glyph += char(cp);
  } else if (cp < 0x800) {
    glyph += char(0xC0 | (cp >> 6));
    glyph += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    glyph += char(0xE0 | (cp >> 12));
    glyph += char(0x80 | ((cp >> 6) & 0x3F));
    glyph += char(0x80 | (cp & 0x3F));
  } else {
    glyph += char(0xF0 | (cp >> 18));
    glyph += char(0x80 | ((cp >> 12) & 0x3F));
    glyph += char(0x80 | ((cp >> 6) & 0x3F));
    glyph += char(0x80 | (cp & 0x3F));
  }
  double side = style.fontSize;
  return SizedBox({side, side, Center(RawText(glyph, style, TextOptions{.maxLines = 1}))});
}

WidgetRef SafeArea::build(BuildContext& context) const {
  EdgeInsets insets = MediaQuery::of(context).padding;
  // Only top and bottom can be switched off; the side insets stay.
  if (!top) insets.top = 0;
  if (!bottom) insets.bottom = 0;
  return Padding(insets, child);
}

}  // namespace toolkit
