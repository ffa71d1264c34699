// What scrolling labels cost the window: frames paced as the window paces them, on virtual time.
// A label asks for a frame only when its text has moved by a device pixel, labels moving together
// share their frames, pauses and hidden windows ask for none, and a frame repaints only the label.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/ui/widgets/auto_marquee.h"
#include "toolkit/testing/software_window.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/view/frame_pacer.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/scroll.h"

namespace app {
namespace {

using std::chrono::milliseconds;
using toolkit::Key;
using toolkit::Rect;
using toolkit::WidgetTester;
using toolkit::find::byKey;

constexpr double kBoxWidth = 60;

// Labels in boxes 60 px wide, one code point 10 px wide: "0123456789" is one pass of 132 px in
// 5077 ms (26 px a second) after a start pause of 900 ms.
class MarqueeFrames {
 public:
  explicit MarqueeFrames(double scale) {
    toolkit::MediaQueryData media = tester.binding().mediaQuery();
    media.devicePixelRatio = scale;
    tester.setMediaQuery(media);
    tester.binding().setFrameRequestHandler([this] { pacer.requestFrame(); });
    tester.binding().setFramePresenter([this](const toolkit::FrameDamage& damage, const auto&) {
      if (!damage.isWhole() && damage.areas().empty()) ++blankFrames;
      if (damage.isWhole()) {
        ++wholeFrames;
      } else {
        areas.insert(areas.end(), damage.areas().begin(), damage.areas().end());
      }
    });
  }
  ~MarqueeFrames() {
    tester.binding().setFramePresenter(nullptr);
    tester.binding().setFrameRequestHandler(nullptr);
  }

  void mount(const std::vector<std::string>& texts) {
    tester.pumpWidget(toolkit::Align(toolkit::Alignment::topLeft(), toolkit::Column(labels(texts))));
    tester.pump();  // measured: the labels' loops start with their pause
  }
  static toolkit::Widgets labels(const std::vector<std::string>& texts) {
    toolkit::Widgets out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      toolkit::TextStyle style;
      style.fontSize = 10;
      out.push_back(toolkit::SizedBox(
          {kBoxWidth, 20.0, AutoMarquee(texts[i], style, {.key = Key("marquee-" + std::to_string(i))})}));
    }
    return out;
  }
  // Frames drawn over the next `span` of virtual time.
  int framesOver(milliseconds span) {
    const int before = tester.binding().frameCount();
    tester.loop().advance(span);
    return tester.binding().frameCount() - before;
  }
  AutoMarqueeState& marquee(int i) { return tester.state<AutoMarqueeState>(byKey(Key("marquee-" + std::to_string(i)))); }

  WidgetTester tester{{400, 300}};
  toolkit::FramePacer pacer{tester.loop(), [this] { tester.binding().drawFrame(); }};
  int wholeFrames = 0;
  int blankFrames = 0;  // frames that drew nothing
  std::vector<Rect> areas;
};

TEST(MarqueeFrames, AFrameComesForEachDevicePixelTheLabelsMoveAndNoneInThePauses) {
  for (const double scale : {1.0, 1.5}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    MarqueeFrames frames(scale);
    // Four labels of other lengths move together through their first pass.
    frames.mount({"0123456789", "0123456789ab", "0123456789abcd", "0123456789abcdef"});
    ASSERT_TRUE(frames.marquee(3).scrolling());
    frames.framesOver(milliseconds(50));  // the labels laid out to scroll
    EXPECT_EQ(frames.framesOver(milliseconds(800)), 0) << "the start pause";
    frames.framesOver(milliseconds(150));
    const double before = frames.marquee(0).offset();
    const int moving = frames.framesOver(milliseconds(1000));
    EXPECT_NEAR(moving, 26 * scale, 2) << "one frame for each device pixel of the four labels together";
    const double moved = frames.marquee(0).offset() - before;
    EXPECT_NEAR(moved, 26, 1.5);
    EXPECT_NEAR(moved * scale, std::round(moved * scale), 1e-9) << "whole device pixels";
  }
}

TEST(MarqueeFrames, TheEndOfAPassLandsOnItsDistanceAndThePausesAroundTheJumpBackDrawOnlyTheJump) {
  MarqueeFrames frames(1.5);
  frames.mount({"0123456789"});
  frames.framesOver(milliseconds(900 + 5077 + 60));
  EXPECT_DOUBLE_EQ(frames.marquee(0).offset(), 132);
  EXPECT_EQ(frames.framesOver(milliseconds(800)), 0) << "the end pause";
  EXPECT_EQ(frames.framesOver(milliseconds(100)), 1) << "the jump back";
  EXPECT_EQ(frames.marquee(0).offset(), 0);
  EXPECT_EQ(frames.framesOver(milliseconds(800)), 0) << "the start pause";
}

TEST(MarqueeFrames, AStepRepaintsOnlyTheLabelsBox) {
  MarqueeFrames frames(1.0);
  frames.mount({"0123456789", "0123456789abcdef"});
  frames.framesOver(milliseconds(1000));
  frames.areas.clear();
  frames.wholeFrames = 0;
  ASSERT_GT(frames.framesOver(milliseconds(1000)), 20);
  EXPECT_EQ(frames.wholeFrames, 0);
  ASSERT_FALSE(frames.areas.empty());
  const Rect first = frames.tester.rectOf(byKey(Key("marquee-0")));
  const Rect second = frames.tester.rectOf(byKey(Key("marquee-1")));
  for (const Rect& area : frames.areas) {
    SCOPED_TRACE(std::to_string(area.left) + "," + std::to_string(area.top) + " " + std::to_string(area.width) + "x" +
                 std::to_string(area.height));
    const Rect room = first.overlaps(area) ? first : second;
    EXPECT_GE(area.left, room.left - 3);
    EXPECT_LE(area.right(), room.right() + 3);
    EXPECT_GE(area.top, room.top - 3);
    EXPECT_LE(area.bottom(), room.bottom() + 3);
  }
}

TEST(MarqueeFrames, AHiddenWindowGetsNoFramesAndTheLabelGoesOnFromWhereItStood) {
  MarqueeFrames frames(1.0);
  frames.mount({"0123456789"});
  frames.framesOver(milliseconds(2000));
  const double stood = frames.marquee(0).offset();
  ASSERT_GT(stood, 0);
  frames.tester.binding().handleAppLifecycleStateChanged(toolkit::AppLifecycleState::hidden);
  frames.framesOver(milliseconds(50));
  EXPECT_EQ(frames.framesOver(milliseconds(10000)), 0);
  EXPECT_NEAR(frames.marquee(0).offset(), stood, 2);
  frames.tester.binding().handleAppLifecycleStateChanged(toolkit::AppLifecycleState::resumed);
  frames.framesOver(milliseconds(1000));
  EXPECT_GT(frames.marquee(0).offset(), stood + 2);
  EXPECT_LT(frames.marquee(0).offset(), stood + 30) << "no jump for the time it was hidden";
}

TEST(MarqueeFrames, ALabelScrolledOutOfItsScrollViewsWindowGetsNoFramesAndMovesOnceScrolledBackIntoIt) {
  MarqueeFrames frames(1.0);
  // A list 100 px tall whose content is on screen, with the label below the window.
  toolkit::ScrollController list;
  frames.tester.pumpWidget(toolkit::Align(
      toolkit::Alignment::topLeft(),
      toolkit::SizedBox({kBoxWidth, 100.0,
                         toolkit::SingleChildScrollView(
                             toolkit::Column({toolkit::SizedBox::height(150), MarqueeFrames::labels({"0123456789"})[0],
                                              toolkit::SizedBox::height(50)}),
                             {.controller = &list})})));
  frames.tester.pump();
  ASSERT_TRUE(frames.marquee(0).scrolling());
  frames.framesOver(milliseconds(50));
  frames.blankFrames = 0;
  EXPECT_EQ(frames.framesOver(milliseconds(4000)), 0) << "nobody sees the label";
  EXPECT_EQ(frames.blankFrames, 0);
  EXPECT_EQ(frames.marquee(0).offset(), 0);

  list.jumpTo(100);
  frames.framesOver(milliseconds(50));
  frames.framesOver(milliseconds(900 + 900));  // seen again at its next look, then its start pause
  EXPECT_GT(frames.framesOver(milliseconds(1000)), 20);
  EXPECT_GT(frames.marquee(0).offset(), 20);
  EXPECT_EQ(frames.blankFrames, 0) << "every frame drew the label";
}

// Drawn as the window's software path draws: the labels' text is copied from the pixels the canvas
// kept of it, and the window shows what a whole frame drawn anew shows (at scale 1.5, where a step
// of two thirds of a logical pixel is not exact in floating point, a channel of a pixel at a glyph's
// edge may be one apart); a new text or colour is drawn as it now is.
TEST(MarqueeFrames, AStepDrawnFromTheKeptTextShowsWhatAFrameDrawnAnewShows) {
  for (const double scale : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    MarqueeFrames frames(scale);
    const toolkit::Size surface{400, 300};
    toolkit::testing::SoftwareWindow window(surface, scale);
    frames.tester.binding().setFramePresenter([&](const toolkit::FrameDamage& damage, const auto& paint) { window.draw(damage, paint); });
    // The largest difference of a channel between the window and a whole frame drawn anew.
    auto apartFromFresh = [&] {
      toolkit::testing::SoftwareWindow fresh(surface, scale);
      fresh.draw(toolkit::FrameDamage::whole(), [&](toolkit::Canvas& canvas) { frames.tester.binding().renderView()->paint(canvas, {}); });
      int most = 0;
      for (std::size_t i = 0; i < fresh.pixels().pixels.size(); ++i) {
        for (int shift : {0, 8, 16, 24}) {
          const int a = int((fresh.pixels().pixels[i] >> shift) & 255), b = int((window.pixels().pixels[i] >> shift) & 255);
          most = std::max(most, std::abs(a - b));
        }
      }
      return most;
    };
    const int allowed = scale == 1.5 ? 1 : 0;
    frames.mount({"0123456789", "0123456789abcdef"});
    frames.framesOver(milliseconds(2000));
    ASSERT_GT(frames.marquee(1).offset(), 10);
    EXPECT_LE(apartFromFresh(), allowed);
    EXPECT_EQ(window.cache().keptPictures.made(), 2) << "each label's text kept once";

    frames.mount({"9876543210", "0123456789abcdef"});  // a new text for the first
    frames.framesOver(milliseconds(1500));
    EXPECT_LE(apartFromFresh(), allowed) << "a new text";
    toolkit::TextStyle blue;
    blue.fontSize = 10;
    blue.color = toolkit::Color(0xFF0057B8);
    frames.tester.pumpWidget(toolkit::Align(
        toolkit::Alignment::topLeft(),
        toolkit::Column({toolkit::SizedBox({kBoxWidth, 20.0, AutoMarquee("9876543210", blue, {.key = Key("marquee-0")})}),
                         MarqueeFrames::labels({"", "0123456789abcdef"})[1]})));
    frames.framesOver(milliseconds(1500));
    EXPECT_LE(apartFromFresh(), allowed) << "a new colour";
  }
}

}  // namespace
}  // namespace app
