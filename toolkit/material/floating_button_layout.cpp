/*
 * Stacks a page's body, floating button and message bar, measuring from the bottom up: the bar's
 * height decides where the button goes, and both decide how tall the body may be.
 */
#include "toolkit/material/floating_button_layout.h"

#include <algorithm>

namespace toolkit {

namespace {

// Between the end of the body and the top of the button's band.
constexpr double kBandGap = 8;

}  // namespace

// A missing body becomes an empty box so that the first child is the body in any case; the two
// flags tell performLayout what the later children are.
FloatingButtonLayout::FloatingButtonLayout(WidgetRef body, WidgetRef button, WidgetRef bar)
    : MultiChildRenderWidget(presentWidgets({body ? body : SizedBox::shrink(), button, bar})),
      hasButton(bool(button)),
      hasBar(bool(bar)) {}

Size RenderFloatingButtonLayout::performLayout(const BoxConstraints& constraints) {
  const Size size = constraints.biggest();
  const auto& kids = children();
  std::size_t next = 0;
  RenderBox* body = next < kids.size() ? kids[next++] : nullptr;
  RenderBox* button = hasButton && next < kids.size() ? kids[next++] : nullptr;
  RenderBox* bar = hasBar && next < kids.size() ? kids[next++] : nullptr;

  double barTop = size.height;
  if (bar) {
    bar->layout({size.width, size.width, 0, size.height});
    barTop = size.height - bar->size().height;
    bar->parentData.offset = {0, barTop};
  }
  double band = 0;
  if (button) {
    button->layout({0, size.width, 0, size.height});
    const Size b = button->size();
    // With a height of 800, a bar of 50 and a button of 72 the band is 130: the body ends at 670
    // and the button starts at 678.
    band = size.height - barTop + b.height + kBandGap;
    button->parentData.offset = {size.width - b.width, barTop - b.height};
  }
  if (body) {
    // Clamped so that a very low page gives the body no height rather than a negative one.
    const double height = std::max(0.0, size.height - band);
    body->layout({size.width, size.width, height, height});
    body->parentData.offset = {0, 0};
  }
  return size;
}

}  // namespace toolkit
