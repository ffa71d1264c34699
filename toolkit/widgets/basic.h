/*
 * Describes user interface pieces as objects that hold their settings. Render widgets copy those
 * settings into a render object in configure() and name what lies beneath them in childWidgets().
 * Flexible and Positioned instead write layout data for their child, and the stateless widgets
 * build a tree of simpler ones. Longer parameter lists travel in option structs, so a caller names
 * just the fields that differ from the defaults.
 */
#pragma once

// Layout, painting and text widgets over the render objects of toolkit/rendering.

#include <functional>
#include <optional>
#include <string>

#include "toolkit/rendering/render_basic.h"
#include "toolkit/rendering/render_flex.h"
#include "toolkit/rendering/render_repaint_boundary.h"
#include "toolkit/widgets/framework.h"

namespace toolkit {

// Single-child render widgets keep their child here.
template <class R>
class SingleChildRenderWidget : public RenderWidget<R> {
 public:
  SingleChildRenderWidget(WidgetRef child, Key key = {}) : RenderWidget<R>(std::move(key)), child(std::move(child)) {}
  // Without a child the list is empty rather than holding one null entry.
  Widgets childWidgets() const override { return child ? Widgets{child} : Widgets{}; }
  WidgetRef child;
};

// Base for render widgets with a list of children. Unlike the single-child base it passes the list
// on as it is, so a null entry would stay in it.
template <class R>
class MultiChildRenderWidget : public RenderWidget<R> {
 public:
  MultiChildRenderWidget(Widgets children, Key key = {}) : RenderWidget<R>(std::move(key)), children(std::move(children)) {}
  Widgets childWidgets() const override { return children; }
  Widgets children;
};

// The child is optional, so the box can also stand alone as a spacer or a filler.
class ConstrainedBox : public SingleChildRenderWidget<RenderConstrainedBox> {
 public:
  ConstrainedBox(BoxConstraints constraints, WidgetRef child = {}, Key key = {})
      : SingleChildRenderWidget(std::move(child), std::move(key)), constraints(constraints) {}
  void configure(RenderConstrainedBox& r) const override { r.additional = constraints; }
  BoxConstraints constraints;
};

// An empty width or height leaves that side open. The field order matters, because the helpers of
// SizedBox fill the struct by position.
struct SizedBoxOptions {
  std::optional<double> width;
  std::optional<double> height;
  WidgetRef child;
  Key key;
};

// A ConstrainedBox with another way to construct it and no fields of its own. A missing side goes
// to tightFor as -1, the same convention Container uses.
class SizedBox : public ConstrainedBox {
 public:
  explicit SizedBox(SizedBoxOptions o = {})
      : ConstrainedBox(BoxConstraints::tightFor(o.width.value_or(-1), o.height.value_or(-1)), std::move(o.child),
                       std::move(o.key)) {}
  static SizedBox square(double side, WidgetRef child = {}) { return SizedBox({side, side, std::move(child)}); }
  // Asks for infinite size on both sides, so it belongs under a parent that limits it.
  static SizedBox expand(WidgetRef child = {}) { return SizedBox({kInfinity, kInfinity, std::move(child)}); }
  // Takes no space and has no child; Spacer uses it as its content.
  static SizedBox shrink() { return SizedBox({0.0, 0.0}); }
  // Fixes one side and leaves the other open. Since width and height are functions here, the size
  // itself is found in constraints.
  static SizedBox width(double w, WidgetRef child = {}) { return SizedBox({w, std::nullopt, std::move(child)}); }
  static SizedBox height(double h, WidgetRef child = {}) { return SizedBox({std::nullopt, h, std::move(child)}); }
};

class Padding : public SingleChildRenderWidget<RenderPadding> {
 public:
  Padding(EdgeInsets padding, WidgetRef child, Key key = {})
      : SingleChildRenderWidget(std::move(child), std::move(key)), padding(padding) {}
  void configure(RenderPadding& r) const override { r.padding = padding; }
  EdgeInsets padding;
};

// The factors reach the render object empty when they are not given, which is how Center and
// Container use this widget.
class Align : public SingleChildRenderWidget<RenderAlign> {
 public:
  Align(Alignment alignment, WidgetRef child, std::optional<double> widthFactor = {},
        std::optional<double> heightFactor = {}, Key key = {})
      : SingleChildRenderWidget(std::move(child), std::move(key)),
        alignment(alignment),
        widthFactor(widthFactor),
        heightFactor(heightFactor) {}
  void configure(RenderAlign& r) const override {
    r.alignment = alignment;
    r.widthFactor = widthFactor;
    r.heightFactor = heightFactor;
  }
  Alignment alignment;
  std::optional<double> widthFactor, heightFactor;
};

// widthFactor has no default: a caller who wants to set only the height passes an empty optional
// for it.
class FractionallySizedBox : public SingleChildRenderWidget<RenderFractionallySizedBox> {
 public:
  FractionallySizedBox(WidgetRef child, std::optional<double> widthFactor, std::optional<double> heightFactor = {},
                       Alignment alignment = Alignment::center(), Key key = {})
      : SingleChildRenderWidget(std::move(child), std::move(key)),
        widthFactor(widthFactor),
        heightFactor(heightFactor),
        alignment(alignment) {}
  void configure(RenderFractionallySizedBox& r) const override {
    r.widthFactor = widthFactor;
    r.heightFactor = heightFactor;
    r.alignment = alignment;
  }
  std::optional<double> widthFactor, heightFactor;
  Alignment alignment;
};

// Align with the alignment fixed to the center and both factors empty.
class Center : public Align {
 public:
  explicit Center(WidgetRef child, Key key = {}) : Align(Alignment::center(), std::move(child), {}, {}, std::move(key)) {}
};

// By default children start at the beginning of the main axis, are centered across it, have no
// gaps, and the whole takes the largest main size.
struct FlexOptions {
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  double spacing = 0;
  Key key;
};

// The base is initialized before the members, so the key moves out of o first and the rest follows
// into options. Afterwards options.key is only a moved-from leftover; the key in use is the one
// the base holds. Stack, IndexedStack and Wrap do the same.
class Flex : public MultiChildRenderWidget<RenderFlex> {
 public:
  Flex(Axis direction, Widgets children, FlexOptions o = {})
      : MultiChildRenderWidget(std::move(children), std::move(o.key)), direction(direction), options(std::move(o)) {}
  void configure(RenderFlex& r) const override {
    r.direction = direction;
    r.mainAxisAlignment = options.mainAxisAlignment;
    r.crossAxisAlignment = options.crossAxisAlignment;
    r.mainAxisSize = options.mainAxisSize;
    r.spacing = options.spacing;
  }
  Axis direction;
  FlexOptions options;
};

// The main axis is the width here and the height in Column, so the same alignment options act on
// swapped sides.
class Row : public Flex {
 public:
  explicit Row(Widgets children, FlexOptions o = {}) : Flex(Axis::horizontal, std::move(children), std::move(o)) {}
};

class Column : public Flex {
 public:
  explicit Column(Widgets children, FlexOptions o = {}) : Flex(Axis::vertical, std::move(children), std::move(o)) {}
};

// Has no configure() of its own: it leaves the flex share and the fit in its child's ParentData,
// so it belongs directly among the children of a Row, Column or Flex.
class Flexible : public ParentDataWidget {
 public:
  explicit Flexible(WidgetRef child, int flex = 1, bool tight = false, Key key = {})
      : ParentDataWidget(std::move(child), std::move(key)), flex(flex), tight(tight) {}
  void applyParentData(ParentData& d) const override {
    d.flex = flex;
    d.tightFit = tight;
  }
  int flex;
  bool tight;
};

// Flexible with the tight fit always on, so the child has to fill its share instead of being
// allowed to stay smaller.
class Expanded : public Flexible {
 public:
  explicit Expanded(WidgetRef child, int flex = 1, Key key = {}) : Flexible(std::move(child), flex, true, std::move(key)) {}
};

// An empty box whose tight fit makes it take up its share of the free space.
class Spacer : public Expanded {
 public:
  explicit Spacer(int flex = 1) : Expanded(SizedBox::shrink(), flex) {}
};

struct StackOptions {
  Alignment alignment = Alignment::topLeft();
  StackFit fit = StackFit::loose;
  Key key;
};

class Stack : public MultiChildRenderWidget<RenderStack> {
 public:
  explicit Stack(Widgets children, StackOptions o = {})
      : MultiChildRenderWidget(std::move(children), std::move(o.key)), options(std::move(o)) {}
  void configure(RenderStack& r) const override {
    r.alignment = options.alignment;
    r.fit = options.fit;
  }
  StackOptions options;
};

// The order matters: Positioned::fill sets the first four by position, so left, top, right and
// bottom must stay in front.
struct PositionedOptions {
  std::optional<double> left, top, right, bottom, width, height;
};

// Passes its settings through ParentData like Flexible, but for a child of a Stack.
class Positioned : public ParentDataWidget {
 public:
  Positioned(PositionedOptions o, WidgetRef child) : ParentDataWidget(std::move(child)), options(o) {}
  static Positioned fill(WidgetRef child) { return Positioned({0.0, 0.0, 0.0, 0.0}, std::move(child)); }
  // Empty values are written too, so a side that is no longer set is cleared in d instead of
  // keeping its old number.
  void applyParentData(ParentData& d) const override {
    d.left = options.left;
    d.top = options.top;
    d.right = options.right;
    d.bottom = options.bottom;
    d.width = options.width;
    d.height = options.height;
  }
  PositionedOptions options;
};

// Keeps the whole list of children in the tree and shows the one at index. The index is used
// twice: configure() hands it to the render object, and the element made by createElement() reads
// it to say which child is onstage.
class IndexedStack : public MultiChildRenderWidget<RenderIndexedStack> {
 public:
  IndexedStack(int index, Widgets children, StackOptions o = {})
      : MultiChildRenderWidget(std::move(children), std::move(o.key)), index(index), options(std::move(o)) {}
  void configure(RenderIndexedStack& r) const override {
    r.index = index;
    r.alignment = options.alignment;
    r.fit = options.fit;
  }
  std::unique_ptr<Element> createElement() const override;
  int index;
  StackOptions options;
};

// Lays out horizontally by default, without gaps.
struct WrapOptions {
  Axis direction = Axis::horizontal;
  double spacing = 0;
  double runSpacing = 0;
  WrapAlignment alignment = WrapAlignment::start;
  Key key;
};

class Wrap : public MultiChildRenderWidget<RenderWrap> {
 public:
  explicit Wrap(Widgets children, WrapOptions o = {})
      : MultiChildRenderWidget(std::move(children), std::move(o.key)), options(std::move(o)) {}
  void configure(RenderWrap& r) const override {
    r.direction = options.direction;
    r.spacing = options.spacing;
    r.runSpacing = options.runSpacing;
    r.alignment = options.alignment;
  }
  WrapOptions options;
};

// Takes no key, and by default keeps the whole child visible, centered.
class FittedBox : public SingleChildRenderWidget<RenderFittedBox> {
 public:
  explicit FittedBox(WidgetRef child, BoxFit fit = BoxFit::contain, Alignment alignment = Alignment::center())
      : SingleChildRenderWidget(std::move(child)), fit(fit), alignment(alignment) {}
  void configure(RenderFittedBox& r) const override {
    r.fit = fit;
    r.alignment = alignment;
  }
  BoxFit fit;
  Alignment alignment;
};

// Shares RenderClip with ClipOval, so configure() sets oval to false explicitly to choose the
// rounded rectangle.
class ClipRRect : public SingleChildRenderWidget<RenderClip> {
 public:
  ClipRRect(BorderRadius radius, WidgetRef child) : SingleChildRenderWidget(std::move(child)), radius(radius) {}
  void configure(RenderClip& r) const override {
    r.radius = radius;
    r.oval = false;
  }
  BorderRadius radius;
};

// A rounded clip with the default radius, which leaves the corners square.
class ClipRect : public ClipRRect {
 public:
  explicit ClipRect(WidgetRef child) : ClipRRect({}, std::move(child)) {}
};

// Sets only the oval flag; there is no radius to give.
class ClipOval : public SingleChildRenderWidget<RenderClip> {
 public:
  explicit ClipOval(WidgetRef child) : SingleChildRenderWidget(std::move(child)) {}
  void configure(RenderClip& r) const override { r.oval = true; }
};

// The opacity is passed on unclamped, so callers keep it between 0 and 1.
class Opacity : public SingleChildRenderWidget<RenderOpacity> {
 public:
  Opacity(double opacity, WidgetRef child) : SingleChildRenderWidget(std::move(child)), opacity(opacity) {}
  void configure(RenderOpacity& r) const override { r.opacity = opacity; }
  double opacity;
};

class DecoratedBox : public SingleChildRenderWidget<RenderDecoratedBox> {
 public:
  DecoratedBox(BoxDecoration decoration, WidgetRef child = {}, Key key = {})
      : SingleChildRenderWidget(std::move(child), std::move(key)), decoration(std::move(decoration)) {}
  void configure(RenderDecoratedBox& r) const override { r.decoration = decoration; }
  BoxDecoration decoration;
};

// A DecoratedBox whose decoration holds nothing but the color, so it paints through the same
// render object.
class ColoredBox : public DecoratedBox {
 public:
  ColoredBox(Color color, WidgetRef child = {}) : DecoratedBox(BoxDecoration{.color = color}, std::move(child)) {}
};

struct ContainerOptions {
  std::optional<Alignment> alignment;
  EdgeInsets padding;
  EdgeInsets margin;
  // Ignored when a decoration is set; put the color into the decoration then.
  std::optional<Color> color;
  std::optional<BoxDecoration> decoration;
  // Width and height include the padding but not the margin: a width of 100 with 10 of padding on
  // each side leaves 80 for the child, and a margin of 5 on each side makes 110 overall.
  std::optional<double> width;
  std::optional<double> height;
  // Combined with width and height in build() when both kinds are given.
  std::optional<BoxConstraints> constraints;
  // Works only together with a decoration whose borderRadius is not zero.
  bool clip = false;  // clip the child to the decoration's rounded shape
  WidgetRef child;
  Key key;
};

// A shorthand for nested boxes: build() adds only the layers its options ask for.
class Container : public StatelessWidget {
 public:
  // The key is copied, not moved, because o is still needed whole for options.
  explicit Container(ContainerOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  ContainerOptions options;
};

struct CustomPaintOptions {
  std::function<void(Canvas&, Size)> painter;
  std::function<void(Canvas&, Size)> foregroundPainter;
  Size size;
  WidgetRef child;
  Key key;
};

class CustomPaint : public SingleChildRenderWidget<RenderCustomPaint> {
 public:
  // Child and key are copied into the base before o moves into options, so both places hold them.
  explicit CustomPaint(CustomPaintOptions o) : SingleChildRenderWidget(o.child, o.key), options(std::move(o)) {}
  void configure(RenderCustomPaint& r) const override {
    r.painter = options.painter ? options.painter : options.foregroundPainter;
    // The render object has one painter slot; this flag is true when the slot was filled from
    // foregroundPainter alone.
    r.foreground = !options.painter && options.foregroundPainter;
    r.preferredSize = options.size;
  }
  CustomPaintOptions options;
};

// Paints its child in a layer of its own: an animation inside it repaints nothing around it, and
// changes around it do not repaint the child.
class RepaintBoundary : public SingleChildRenderWidget<RenderRepaintBoundary> {
 public:
  explicit RepaintBoundary(WidgetRef child, Key key = {}) : SingleChildRenderWidget(std::move(child), std::move(key)) {}
  // There is nothing to set: the render object does its work by being there.
  void configure(RenderRepaintBoundary&) const override {}
};

// Shares RenderIgnorePointer with AbsorbPointer; each sets its own flag and clears the other's.
// The ignoring switch turns the effect off while the widget stays in the tree, so the structure
// around the child does not change.
class IgnorePointer : public SingleChildRenderWidget<RenderIgnorePointer> {
 public:
  explicit IgnorePointer(WidgetRef child, bool ignoring = true)
      : SingleChildRenderWidget(std::move(child)), ignoring(ignoring) {}
  void configure(RenderIgnorePointer& r) const override {
    r.ignoring = ignoring;
    r.absorbing = false;
  }
  bool ignoring;
};

// Takes the hits on its area so nothing below gets them (a modal barrier's base).
class AbsorbPointer : public SingleChildRenderWidget<RenderIgnorePointer> {
 public:
  explicit AbsorbPointer(WidgetRef child, bool absorbing = true)
      : SingleChildRenderWidget(std::move(child)), absorbing(absorbing) {}
  // ignoring is cleared here because this widget has to be hit in order to block what lies below
  // it.
  void configure(RenderIgnorePointer& r) const override {
    r.ignoring = false;
    r.absorbing = absorbing;
  }
  bool absorbing;
};

// ---- Text and icons -----------------------------------------------------------------------

// The text style below this point (a theme sets it); Text merges its own style over it.
class DefaultTextStyle : public InheritedValue<TextStyle> {
 public:
  DefaultTextStyle(TextStyle style, WidgetRef child) : InheritedValue(std::move(style), std::move(child)) {}
  std::unique_ptr<Element> createElement() const override { return std::make_unique<InheritedValueElement<TextStyle>>(); }
  // Returns a copy, and a default TextStyle when no ancestor sets one, so callers need no check.
  static TextStyle of(BuildContext& context) {
    const TextStyle* s = InheritedValue<TextStyle>::maybeOf(context);
    return s ? *s : TextStyle{};
  }
};

struct TextOptions {
  // When empty, Text falls back on the DefaultTextStyle around it.
  std::optional<TextStyle> style;
  int maxLines = 0;
  TextOverflow overflow = TextOverflow::clip;
  TextAlign textAlign = TextAlign::left;
  bool softWrap = true;
  // Below 1: the text shrinks down to this share of its size before it takes another line
  // (up to maxLines), so that it is cut only when even that is too little.
  double minFontScale = 1;
  Key key;
};

// Draws text in a style that is already settled. It uses its style field, not options.style, and
// never looks at the context; Text works out the style and then builds one of these.
class RawText : public RenderWidget<RenderParagraph> {
 public:
  RawText(std::string text, TextStyle style, TextOptions o)
      : RenderWidget(o.key), text(std::move(text)), style(std::move(style)), options(std::move(o)) {}
  void configure(RenderParagraph& r) const override {
    r.text = text;
    r.style = style;
    r.maxLines = options.maxLines;
    r.overflow = options.overflow;
    r.align = options.textAlign;
    r.softWrap = options.softWrap;
    r.minFontScale = options.minFontScale;
  }
  std::string text;
  TextStyle style;
  TextOptions options;
};

// Looks up its style at build time, so the same Text can look different depending on where it sits
// in the tree.
class Text : public StatelessWidget {
 public:
  explicit Text(std::string data, TextOptions o = {}) : StatelessWidget(o.key), data(std::move(data)), options(std::move(o)) {}
  WidgetRef build(BuildContext& context) const override;
  std::string data;
  TextOptions options;
};

// Declared ahead because IconPainter takes an IconData, which in turn stores an IconPainter.
struct IconData;
// Draws a glyph into the square (0, 0, size, size); false when it has none for the icon.
using IconPainter = bool (*)(Canvas& canvas, const IconData& icon, double size, Color color);

struct IconData {
  std::uint32_t codePoint = 0;
  std::string fontFamily = "MaterialIcons";
  std::string name;  // readable in tests and logs
  IconPainter painter = nullptr;  // set: drawn by code instead of from the font
  // Compares each field, so two icons with the same code point but different names or painters are
  // unequal.
  bool operator==(const IconData&) const = default;
};

// Without a size the icon is 24 logical pixels square, and without a color it takes that of the
// surrounding text style.
class Icon : public StatelessWidget {
 public:
  explicit Icon(IconData icon, std::optional<double> size = {}, std::optional<Color> color = {}, Key key = {})
      : StatelessWidget(std::move(key)), icon(std::move(icon)), size(size), color(color) {}
  WidgetRef build(BuildContext& context) const override;
  IconData icon;
  std::optional<double> size;
  std::optional<Color> color;
};

// An empty width or height is handed to the render object as it is, which settles that side
// itself.
class Image : public RenderWidget<RenderImage> {
 public:
  explicit Image(ImageRef image, std::optional<double> width = {}, std::optional<double> height = {}, Key key = {})
      : RenderWidget(std::move(key)), image(std::move(image)), width(width), height(height) {}
  void configure(RenderImage& r) const override {
    r.image = image;
    r.width = width;
    r.height = height;
  }
  ImageRef image;
  std::optional<double> width, height;
};

// ---- Meaning for tests and accessibility ---------------------------------------------------

struct SemanticsOptions {
  std::string label;
  // Empty differs from false: checked = false describes an unticked box, while empty says nothing
  // about being checked.
  std::optional<bool> enabled;
  std::optional<bool> checked;
  std::optional<bool> selected;
  bool button = false;
  WidgetRef child;
};

// Builds to its child alone, so it changes neither layout nor painting; the meaning is read from
// options on the widget itself. The child may be null.
class Semantics : public StatelessWidget {
 public:
  explicit Semantics(SemanticsOptions o) : options(std::move(o)) {}
  WidgetRef build(BuildContext&) const override { return options.child; }
  SemanticsOptions options;
};

// How tooltips below this point show their bubble; the component layer places one.
struct TooltipPresenter {
  // A plain function pointer, because the defaulted comparison below could not compare
  // std::function objects.
  WidgetRef (*present)(BuildContext& context, const std::string& message, WidgetRef child) = nullptr;
  bool operator==(const TooltipPresenter&) const = default;
};

// Carries a tooltip message; the nearest TooltipPresenter shows it, without one it only marks.
class Tooltip : public StatelessWidget {
 public:
  Tooltip(std::string message, WidgetRef child) : message(std::move(message)), child(std::move(child)) {}
  WidgetRef build(BuildContext& context) const override {
    const TooltipPresenter* p = InheritedValue<TooltipPresenter>::maybeOf(context);
    // Falls back to the bare child when there is no presenter, when it has no function, or when
    // the message is empty.
    return p && p->present && !message.empty() ? p->present(context, message, child) : child;
  }
  std::string message;
  WidgetRef child;
};

// Pads its child by the surface's safe-area insets.
class SafeArea : public StatelessWidget {
 public:
  // The switches cover only top and bottom, for example when a bar above has already used the top
  // inset; left and right are always padded.
  explicit SafeArea(WidgetRef child, bool top = true, bool bottom = true)
      : child(std::move(child)), top(top), bottom(bottom) {}
  WidgetRef build(BuildContext& context) const override;
  WidgetRef child;
  bool top, bottom;
};

}  // namespace toolkit
