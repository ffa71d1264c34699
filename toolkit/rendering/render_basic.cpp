/*
 * Lays out, paints and hit-tests the basic boxes, images and text. Where there is a child,
 * performLayout lays it out first, stores its place in parentData.offset and returns the box's own
 * size. Painting and hit testing rely on both later, so layout must have run before them. The
 * paint overrides draw around paintChildren, and whether they draw before or after it decides what
 * lies under or over the child.
 */
#include "toolkit/rendering/render_basic.h"

namespace toolkit {

Size RenderConstrainedBox::performLayout(const BoxConstraints& constraints) {
  // The incoming limits win: a wanted width of 200 under a maximum of 100 becomes 100.
  BoxConstraints c = additional.enforce(constraints);
  if (RenderBox* ch = child()) {
    ch->layout(c);
    ch->parentData.offset = {};
    return ch->size();
  }
  return c.constrain({0, 0});
}

Size RenderPadding::performLayout(const BoxConstraints& constraints) {
  RenderBox* ch = child();
  if (!ch) return constraints.constrain({padding.horizontal(), padding.vertical()});
  ch->layout(constraints.deflate(padding));
  ch->parentData.offset = {padding.left, padding.top};
  return constraints.constrain(
      {ch->size().width + padding.horizontal(), ch->size().height + padding.vertical()});
}

Size RenderAlign::performLayout(const BoxConstraints& constraints) {
  // An axis shrinks to the child when it has a factor or no finite maximum; otherwise constrain
  // cuts the infinity below to the largest size allowed. For a child 40 wide, a factor of 2 asks
  // for 80, while no factor under a maximum of 300 gives 300.
  bool shrinkW = widthFactor || !constraints.hasBoundedWidth();
  bool shrinkH = heightFactor || !constraints.hasBoundedHeight();
  RenderBox* ch = child();
  if (!ch) return constraints.constrain({shrinkW ? 0 : kInfinity, shrinkH ? 0 : kInfinity});
  ch->layout(constraints.loosen());
  Size s = constraints.constrain({shrinkW ? ch->size().width * widthFactor.value_or(1) : kInfinity,
                                  shrinkH ? ch->size().height * heightFactor.value_or(1) : kInfinity});
  ch->parentData.offset = alignment.inscribe(s, ch->size());
  return s;
}

Size RenderFractionallySizedBox::performLayout(const BoxConstraints& constraints) {
  BoxConstraints inner = constraints;
  // A share can only be taken of a finite maximum: 0.5 of 300 forces the child to 150, while an
  // unbounded axis passes its constraints on unchanged. A factor above 1 makes the child larger
  // than this box, which is still held to its constraints.
  if (widthFactor && constraints.hasBoundedWidth()) {
    inner.minWidth = inner.maxWidth = constraints.maxWidth * *widthFactor;
  }
  if (heightFactor && constraints.hasBoundedHeight()) {
    inner.minHeight = inner.maxHeight = constraints.maxHeight * *heightFactor;
  }
  RenderBox* ch = child();
  if (!ch) return constraints.constrain({inner.minWidth, inner.minHeight});
  ch->layout(inner);
  Size s = constraints.constrain(ch->size());
  ch->parentData.offset = alignment.inscribe(s, ch->size());
  return s;
}

void RenderOpacity::paint(Canvas& canvas, Offset offset) {
  if (opacity <= 0) return;
  if (opacity >= 1) {
    paintChildren(canvas, offset);
    return;
  }
  // The layer fades the subtree as one picture, so overlapping children don't show through each
  // other.
  canvas.saveLayer(opacity);
  paintChildren(canvas, offset);
  canvas.restore();
}

void RenderClip::paint(Canvas& canvas, Offset offset) {
  canvas.save();
  Rect r = Rect::fromOffsetSize(offset, size());
  if (oval) {
    // Half the shorter side: 100 by 40 gets a radius of 20, a pill with straight long sides rather
    // than an ellipse.
    double rad = std::min(r.width, r.height) / 2;
    canvas.clipRRect({r, BorderRadius::circular(rad)});
  } else if (radius.isZero()) {
    canvas.clipRect(r);
  } else {
    canvas.clipRRect({r, radius});
  }
  paintChildren(canvas, offset);
  canvas.restore();
}

void RenderDecoratedBox::paint(Canvas& canvas, Offset offset) {
  Rect r = Rect::fromOffsetSize(offset, size());
  BorderRadius radius = decoration.shape == BoxShape::circle
                            ? BorderRadius::circular(std::min(r.width, r.height) / 2)
                            : decoration.borderRadius;
  RRect shape{r, radius};
  for (const auto& shadow : decoration.boxShadow) {
    RRect s{Rect{r.left + shadow.offset.dx - shadow.spreadRadius, r.top + shadow.offset.dy - shadow.spreadRadius,
                 r.width + 2 * shadow.spreadRadius, r.height + 2 * shadow.spreadRadius},
            radius};
    canvas.drawShadow(s, shadow);
  }
  if (decoration.color || decoration.gradient) {
    Paint fill;
    if (decoration.color) fill.color = *decoration.color;
    fill.gradient = decoration.gradient;
    if (radius.isZero()) {
      canvas.drawRect(r, fill);
    } else {
      canvas.drawRRect(shape, fill);
    }
  }
  paintChildren(canvas, offset);
  if (decoration.border && decoration.border->width > 0) {
    Paint stroke;
    stroke.color = decoration.border->color;
    stroke.style = PaintStyle::stroke;
    stroke.strokeWidth = decoration.border->width;
    // A stroke is centred on its path, so the path moves in by half the width to keep the border
    // inside the box: a border of 4 on a box 100 wide gives a path 96 wide starting at 2. Drawn
    // after the children, it lies over them.
    double half = decoration.border->width / 2;
    Rect inner{r.left + half, r.top + half, r.width - 2 * half, r.height - 2 * half};
    if (radius.isZero()) {
      canvas.drawRect(inner, stroke);
    } else {
      canvas.drawRRect({inner, radius}, stroke);
    }
  }
}

Size RenderFittedBox::performLayout(const BoxConstraints& constraints) {
  RenderBox* ch = child();
  if (!ch) return constraints.smallest();
  ch->layout(BoxConstraints{});
  Size natural = ch->size();
  // An empty child has no scale to work out; the divisions below would divide by zero.
  if (natural.width <= 0 || natural.height <= 0) {
    scale_ = 1;
    return constraints.smallest();
  }
  // Clamping each axis by itself gives the room to fit into. A child of 200 by 50 under a loose
  // 100 by 100 gets 100 by 50, so sx is 0.5 and sy is 1: contain draws it 100 by 25, cover 200 by
  // 50, which overflows and is clipped in paint.
  Size box = constraints.constrain(natural);
  double sx = box.width / natural.width, sy = box.height / natural.height;
  switch (fit) {
    case BoxFit::contain: scale_ = std::min(sx, sy); break;
    case BoxFit::scaleDown: scale_ = std::min(1.0, std::min(sx, sy)); break;
    case BoxFit::cover: scale_ = std::max(sx, sy); break;
    case BoxFit::fill: scale_ = std::min(sx, sy); break;
  }
  Size scaled{natural.width * scale_, natural.height * scale_};
  Size s = constraints.constrain(scaled);
  ch->parentData.offset = alignment.inscribe(s, scaled);
  return s;
}

// Clipped only when the child overflows and transformed only when it is scaled: a label that
// fits is painted as it is (Wine's Direct2D at 150 % lost such labels drawn clipped).
void RenderFittedBox::paint(Canvas& canvas, Offset offset) {
  RenderBox* ch = child();
  if (!ch) return;
  const Offset at = offset + ch->parentData.offset;
  const Size drawn{ch->size().width * scale_, ch->size().height * scale_};
  // The slack keeps rounding in the scaled size from counting as overflow.
  constexpr double kSlack = 1e-6;
  const Offset inside = ch->parentData.offset;
  const bool overflows = inside.dx < -kSlack || inside.dy < -kSlack || inside.dx + drawn.width > size().width + kSlack ||
                         inside.dy + drawn.height > size().height + kSlack;
  if (scale_ == 1 && !overflows) {
    ch->paint(canvas, at);
    return;
  }
  canvas.save();
  if (overflows) canvas.clipRect(Rect::fromOffsetSize(offset, size()));
  canvas.translate(at.dx, at.dy);
  canvas.scale(scale_, scale_);
  ch->paint(canvas, {});
  canvas.restore();
}

Size RenderCustomPaint::performLayout(const BoxConstraints& constraints) {
  if (RenderBox* ch = child()) {
    ch->layout(constraints);
    ch->parentData.offset = {};
    return ch->size();
  }
  return constraints.constrain(preferredSize);
}

void RenderCustomPaint::paint(Canvas& canvas, Offset offset) {
  // Saved and restored around the painter so that its translation doesn't reach the child, which
  // is painted at the full offset.
  auto draw = [&] {
    if (!painter) return;
    canvas.save();
    canvas.translate(offset.dx, offset.dy);
    painter(canvas, size());
    canvas.restore();
  };
  if (!foreground) draw();
  paintChildren(canvas, offset);
  if (foreground) draw();
}

bool RenderPointerListener::hitTest(HitTestResult& result, Offset position) {
  if (!size().contains(position)) return false;
  bool hitChild = hitTestChildren(result, position);
  // The child has already added its entries, so the path runs from the deepest outwards. A
  // translucent listener joins the path yet returns false when no child was hit, so the parent
  // goes on to test the boxes behind it.
  if (hitChild || behavior != HitTestBehavior::deferToChild) {
    result.add(this, position);
  }
  return hitChild || behavior == HitTestBehavior::opaque;
}

bool RenderIgnorePointer::hitTest(HitTestResult& result, Offset position) {
  // Checked first, so ignoring wins when both flags are set; as it is true by default, a barrier
  // must turn it off.
  if (ignoring) return false;
  if (absorbing) {
    if (!size().contains(position)) return false;
    result.add(this, position);
    return true;
  }
  return RenderBox::hitTest(result, position);
}

Size RenderImage::performLayout(const BoxConstraints& constraints) {
  Size natural = image.naturalSize;
  // Here -1 stands for unset. One given side yields the other through the image's ratio: a height
  // of 50 for a 200 by 100 image gives a width of 100. Whatever is still unset then takes the
  // natural size.
  double w = width.value_or(-1), h = height.value_or(-1);
  if (w < 0 && h >= 0 && natural.height > 0) w = h * natural.width / natural.height;
  if (h < 0 && w >= 0 && natural.width > 0) h = w * natural.height / natural.width;
  if (w < 0) w = natural.width;
  if (h < 0) h = natural.height;
  return constraints.constrain({w, h});
}

void RenderImage::paint(Canvas& canvas, Offset offset) {
  canvas.drawImage(image, Rect::fromOffsetSize(offset, size()), opacity);
}

Size RenderParagraph::performLayout(const BoxConstraints& constraints) {
  const TextShaper& shaper = TextShaper::current();
  TextLayout* layout = nullptr;
  if (minFontScale < 1) {
    fitted_ = fittedLayout(shaper, constraints.maxWidth);
    layout = &*fitted_;
  } else {
    // textLayout() prefers fitted_, so one left from an earlier pass would hide the layout made
    // here.
    fitted_.reset();
    layout_.update(shaper, text, style, constraints.maxWidth, maxLines, overflow, softWrap);
    layout = &layout_.layout();
  }
  layout->align = align;
  Size s = constraints.constrain(layout->size);
  // Lines are aligned within the constrained width, not the text's own: a line of 60 in a box of
  // 100 starts at 20 when centred and at 40 when right-aligned. Each pass starts again from 0, so
  // no earlier alignment lingers.
  for (auto& line : layout->lines) {
    line.left = 0;
    if (align == TextAlign::center) line.left = (s.width - line.width) / 2;
    if (align == TextAlign::right || align == TextAlign::end) line.left = s.width - line.width;
  }
  return s;
}

// One line at the largest size down to minFontScale of the style's that it fits in; else, at
// that smallest size, the fewest lines up to maxLines, the last one cut when even they are too few.
TextLayout RenderParagraph::fittedLayout(const TextShaper& shaper, double maxWidth) const {
  const double smallest = style.fontSize * minFontScale;
  TextStyle scaled = style;
  // At size 16 with a minFontScale of 0.75 this tries 16, 15, 14 and 13 on one line; 12 is left to
  // the last call, which allows maxLines.
  for (; scaled.fontSize > smallest; scaled.fontSize -= 1) {
    TextLayout oneLine = layoutText(shaper, text, scaled, maxWidth, 1, overflow, softWrap);
    if (!oneLine.didExceedMaxLines) return oneLine;
  }
  scaled.fontSize = smallest;
  return layoutText(shaper, text, scaled, maxWidth, maxLines, overflow, softWrap);
}

void RenderParagraph::paint(Canvas& canvas, Offset offset) {
  bool clip = overflow == TextOverflow::clip;
  if (clip) {
    canvas.save();
    canvas.clipRect(Rect::fromOffsetSize(offset, size()));
  }
  canvas.drawText(textLayout(), offset);
  if (clip) canvas.restore();
}

}  // namespace toolkit
