/*
 * Builds a fixed page and offers three ways to make part of it repaint: moving a name, turning a
 * ring and changing a title. The page's controller goes into the scroll view, and two builders
 * store their setState functions in the page, so the three methods do nothing until the built
 * widgets are in use. The widgets point back to the page and its controller, so the page must
 * outlive them.
 */
#include "toolkit/testing/scrolling_names_page.h"

#include <cmath>
#include <string>

#include "toolkit/widgets/basic.h"

namespace toolkit::testing_page {
namespace {

constexpr double kPadding = 12;
constexpr double kFlag = 28;
constexpr double kLatencyWidth = 64;
constexpr double kRing = 40;
const char* const kLongName = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Германия, Франкфурт-на-Майне — резервный сервер";

TextStyle style(double size, std::uint32_t color, int weight = 400) {
  return {.color = Color(color), .fontSize = size, .fontWeight = weight};
}

// The name stands twice with a gap of 40 between, on one unwrapped line that can run past its
// room. User scrolling is off, so the controller moves it, and the boundary keeps a step from
// repainting the tile around it.
WidgetRef scrollingName(ScrollController& controller) {
  TextOptions line{.style = style(16, 0xFF1B1220, 500), .maxLines = 1, .softWrap = false};
  return RepaintBoundary(ClipRect(SingleChildScrollView(
      Row({Text(kLongName, line), SizedBox({.width = 40}), Text(kLongName, line)}, {.mainAxisSize = MainAxisSize::min}),
      {.scrollDirection = Axis::horizontal, .controller = &controller, .userScrollable = false})));
}

WidgetRef tile(int i, WidgetRef name) {
  const BoxDecoration card{.color = Color(0xFFFFFFFF),
                           .border = BorderSide{Color(0xFFE5D5DC), 1},
                           .borderRadius = BorderRadius::circular(14),
                           .boxShadow = {BoxShadow{Color(0x22000000), {0, 2}, 6, 0}}};
  // Everything but the name has a fixed width, and Expanded takes the rest. nameArea repeats this
  // sum, so a width or spacer changed here has to be changed there too.
  WidgetRef row = Row({SizedBox({.width = kPadding}),
                       ClipOval(SizedBox::square(kFlag, ColoredBox(Color(i % 2 ? 0xFF3B6FD8 : 0xFFD83B5A)))),
                       SizedBox({.width = kPadding}), Expanded(std::move(name)), SizedBox({.width = kPadding}),
                       SizedBox({.width = kLatencyWidth,
                                 .child = Text(std::to_string(40 + 13 * i) + " ms",
                                               {.style = style(13, 0xFF6A5A62), .maxLines = 1,
                                                .textAlign = TextAlign::right, .softWrap = false})}),
                       SizedBox({.width = kPadding})});
  WidgetRef body = DecoratedBox(card, row);
  if (i == 0) body = ClipRRect(BorderRadius::circular(14), body);  // as a tile with a ripple
  if (i == 3) body = Opacity(0.6, body);                           // as a disabled tile
  // The card is 56 - 12 = 44 high, and 6 above and 6 below bring the tile to exactly kTileHeight.
  return Padding(EdgeInsets{kPadding, kPadding / 2, kPadding, kPadding / 2},
                 SizedBox({.height = ScrollingNamesPage::kTileHeight - kPadding, .child = body}));
}

}  // namespace

WidgetRef ScrollingNamesPage::build() {
  Widgets tiles;
  for (int i = 0; i < kTiles; ++i) {
    WidgetRef name = i == 0 ? scrollingName(name_)
                            : Text("Сервер " + std::to_string(i + 1) + ": Нидерланды, Амстердам",
                                   {.style = style(16, 0xFF1B1220, 500), .maxLines = 1, .overflow = TextOverflow::ellipsis,
                                    .softWrap = false});
    tiles.push_back(tile(i, Align(Alignment::centerLeft(), std::move(name))));
  }
  WidgetRef ring = RepaintBoundary(StatefulBuilder([this](BuildContext&, const StateSetter& setState) -> WidgetRef {
    ring_ = setState;
    // Read at build time and captured by value, so a painter keeps the angle of its own build even
    // after turns_ has moved on.
    const double start = turns_ * 0.35;
    return CustomPaint({.painter =
                            [start](Canvas& canvas, Size size) {
                              Paint stroke{.color = Color(0xFFB0306A), .style = PaintStyle::stroke, .strokeWidth = 4,
                                           .strokeCap = StrokeCap::round};
                              Path arc;
                              // In the ring's box of 40 this rectangle is 32 wide, starting at 4.
                              // The stroke of 4 reaches 2 beyond it, so the ink stays inside the
                              // box.
                              arc.arcTo(Rect{4, 4, size.width - 8, size.height - 8}, start, 4.2);
                              canvas.drawPath(arc, stroke);
                            },
                        .size = {kRing, kRing}});
  }));
  WidgetRef header = StatefulBuilder([this](BuildContext&, const StateSetter& setState) -> WidgetRef {
    header_ = setState;
    return SizedBox({.height = ScrollingNamesPage::kHeaderHeight,
                     .child = ColoredBox(Color(0xFFF3E4EC),
                                         Align(Alignment::centerLeft(),
                                               Padding(EdgeInsets{16, 0, 16, 0},
                                                       Text(titles_ % 2 ? "Серверы" : "Servers",
                                                            {.style = style(22, 0xFF2A1520, 600)}))))});
  });
  return Column({header, RepaintBoundary(Column(std::move(tiles))),
                 SizedBox({.height = kRing + 16, .child = Center(Opacity(0.8, SizedBox::square(kRing, ring)))})},
                {.crossAxisAlignment = CrossAxisAlignment::stretch});
}

void ScrollingNamesPage::scrollName(double dx) {
  // The remainder brings the offset back once it reaches 400: from 390, a step of 20 gives 410 and
  // jumps to 10.
  if (name_.hasClients()) name_.jumpTo(std::fmod(name_.offset() + dx, 400.0));
}

void ScrollingNamesPage::turnRing() {
  // The count changes inside the callback, so the builder that reads it runs again with the new
  // value.
  if (ring_) ring_([this] { ++turns_; });
}

void ScrollingNamesPage::retitle() {
  if (header_) header_([this] { ++titles_; });
}

Rect ScrollingNamesPage::nameArea(double pageWidth) {
  // On a page 360 wide, left is 12 + 12 + 28 + 12 = 64 and right is 360 - 12 - 12 - 64 - 12 = 260,
  // so the area is {64, 70, 196, 44}.
  const double left = kPadding + kPadding + kFlag + kPadding;
  const double right = pageWidth - kPadding - kPadding - kLatencyWidth - kPadding;
  return {left, ScrollingNamesPage::kHeaderHeight + kPadding / 2, right - left, kTileHeight - kPadding};
}

}  // namespace toolkit::testing_page
