// Centred and right-aligned text in a box wider than itself, drawn by the rasterizer as the
// window's software path draws it: every glyph where alignment put it, in whole frames and in
// partial ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "toolkit/raster/software_canvas.h"
#include "toolkit/testing/box_glyph_source.h"
#include "toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

constexpr std::uint32_t kPaper = 0xFFFFFFFF;
constexpr double kFontSize = 10;  // the tester's shaper makes every character 10 wide
constexpr Size kSurface{300, 60};

// Draws the binding's frames into a kept pixel buffer as the software window does: a whole frame
// anew, else each changed area alone (out to whole device pixels and one more) over what the
// frame before left.
class RasterFrames {
 public:
  RasterFrames(WidgetsBinding& binding, double scale)
      : binding_(binding), scale_(scale), pixels_(device(kSurface.width), device(kSurface.height), kPaper) {
    binding_.setFramePresenter([this](const FrameDamage& damage, const WidgetsBinding::FramePaint& paint) {
      lastWasWhole = damage.isWhole();
      if (damage.isWhole()) {
        draw(paint, std::nullopt);
        return;
      }
      for (const Rect& area : damage.areas()) draw(paint, area);
    });
  }
  ~RasterFrames() { binding_.setFramePresenter(nullptr); }

  const raster::Pixmap& pixels() const { return pixels_; }
  bool lastWasWhole = false;

 private:
  int device(double logical) const { return int(std::lround(logical * scale_)); }

  void draw(const WidgetsBinding::FramePaint& paint, std::optional<Rect> area) {
    int left = 0, top = 0, right = pixels_.width, bottom = pixels_.height;
    if (area) {
      left = std::max(0, int(std::floor(area->left * scale_)) - 1);
      top = std::max(0, int(std::floor(area->top * scale_)) - 1);
      right = std::min(pixels_.width, int(std::ceil(area->right() * scale_)) + 1);
      bottom = std::min(pixels_.height, int(std::ceil(area->bottom() * scale_)) + 1);
      if (right <= left || bottom <= top) return;
    }
    for (int y = top; y < bottom; ++y) std::fill(pixels_.row(y) + left, pixels_.row(y) + right, kPaper);
    raster::SoftwareCanvas canvas(pixels_, scale_, cache_, &glyphs_);
    if (area) canvas.setDrawnArea({left / scale_, top / scale_, (right - left) / scale_, (bottom - top) / scale_});
    paint(canvas);
    canvas.finish();
  }

  WidgetsBinding& binding_;
  double scale_;
  raster::Pixmap pixels_;
  raster::RasterCache cache_;
  BoxGlyphSource glyphs_;
};

// Where two pictures differ: how many pixels, and the first of them.
std::string differences(const raster::Pixmap& got, const raster::Pixmap& expected) {
  int count = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      if (got.at(x, y) == expected.at(x, y)) continue;
      if (count++ == 0) firstX = x, firstY = y;
    }
  }
  if (count == 0) return {};
  return std::to_string(count) + " pixels differ, the first at (" + std::to_string(firstX) + ", " +
         std::to_string(firstY) + ")";
}

TextStyle ink() {
  TextStyle style;
  style.fontSize = kFontSize;
  style.color = Color(0xFF101060);
  return style;
}

// `text` aligned in a box three times its width, at the surface's top left, inside a boundary
// of its own so that a change of it is a partial frame.
WidgetRef aligned(const std::string& text, TextAlign align) {
  const double width = 3 * kFontSize * double(text.size());
  return RepaintBoundary(Align(Alignment::topLeft(),
                               SizedBox({.width = width, .child = Text(text, {.style = ink(), .textAlign = align})})));
}

// The same text left-aligned, moved to where alignment places it in that box.
WidgetRef moved(const std::string& text, TextAlign align) {
  const double own = kFontSize * double(text.size());
  const double left = align == TextAlign::center ? own : 2 * own;
  return RepaintBoundary(Align(Alignment::topLeft(), Padding(EdgeInsets{left, 0, 0, 0}, Text(text, {.style = ink()}))));
}

struct Case {
  const char* name;
  TextAlign align;
  double scale;
};
constexpr Case kCases[] = {
    {"centred", TextAlign::center, 1},
    {"centred at 1.5", TextAlign::center, 1.5},
    {"right-aligned", TextAlign::right, 1},
    {"right-aligned at 1.5", TextAlign::right, 1.5},
};

raster::Pixmap drawnWhole(WidgetRef widget, double scale) {
  WidgetTester tester(kSurface);
  RasterFrames frames(tester.binding(), scale);
  tester.pumpWidget(std::move(widget));
  return frames.pixels();
}

TEST(AlignedText, EveryGlyphIsDrawnWhereAlignmentPutsIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const std::string text : {"Welcome", "Ac"}) {
      const raster::Pixmap got = drawnWhole(aligned(text, c.align), c.scale);
      const raster::Pixmap expected = drawnWhole(moved(text, c.align), c.scale);
      EXPECT_EQ(differences(got, expected), "") << "\"" << text << "\"";
    }
  }
}

TEST(AlignedText, AChangeOfTheTextRepaintsAllOfItInAPartialFrame) {
  // Beside a boundary of its own, so that the change stays within the text's.
  auto page = [](WidgetRef text) {
    return Column({RepaintBoundary(SizedBox({.width = 50, .height = 20, .child = ColoredBox(Color(0xFF30A050))})),
                   std::move(text)},
                  {.crossAxisAlignment = CrossAxisAlignment::start});
  };
  const std::vector<std::string> texts{"Hi", "Welcomes", "Ac"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<raster::Pixmap> expected;  // each tester sets the shaper while it lives: these first
    for (const std::string& next : texts) expected.push_back(drawnWhole(page(moved(next, c.align)), c.scale));
    WidgetTester tester(kSurface);
    RasterFrames frames(tester.binding(), c.scale);
    std::string text = "Welcome";
    StateSetter retext;
    tester.pumpWidget(page(StatefulBuilder([&](BuildContext&, const StateSetter& setState) -> WidgetRef {
      retext = setState;
      return aligned(text, c.align);
    })));
    ASSERT_TRUE(frames.lastWasWhole);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      retext([&] { text = texts[i]; });
      tester.pump();
      ASSERT_FALSE(frames.lastWasWhole) << texts[i];
      EXPECT_EQ(differences(frames.pixels(), expected[i]), "") << "after \"" << texts[i] << "\"";
    }
  }
}

}  // namespace
}  // namespace toolkit
