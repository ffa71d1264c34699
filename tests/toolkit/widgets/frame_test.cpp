/*
 * Checks what happens over the course of frames: callbacks after layout, animations driven by
 * frame time, and lifecycle changes told to observers. Time moves only by the durations given to
 * the pumps, so animation values can be worked out exactly. An animation started between frames
 * takes its start time from the next frame, which is why a pump without a duration comes before
 * the timed ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/animation.h"
#include "toolkit/widgets/implicit_animations.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

TEST(Frames, PostFrameCallbacksAndEndOfFrameRunAfterLayout) {
  WidgetTester tester;
  std::vector<std::string> trace;
  GlobalKey key;
  tester.pumpWidget(Builder([&](BuildContext&) {
    trace.push_back("build");
    WidgetsBinding::instance().addPostFrameCallback([&](Duration) {
      // The size is read without a check for null, which works only because layout has finished
      // when the callback runs.
      trace.push_back("after frame, width " + std::to_string(int(key.currentSize()->width)));
    });
    return Center(SizedBox({40.0, 10.0, nullptr, key}));
  }));
  EXPECT_EQ(trace, (std::vector<std::string>{"build", "after frame, width 40"}));
  auto frame = tester.binding().endOfFrame();
  // The future belongs to a frame still to come, so it must stay open until the next pump.
  EXPECT_FALSE(frame.isCompleted());
  tester.pump();
  EXPECT_TRUE(frame.isCompleted());
  EXPECT_EQ(trace.size(), 2u) << "post-frame callbacks run once";
}

TEST(Animation, ControllerFollowsFrameTimeForwardReverseAndRepeat) {
  WidgetTester tester;
  tester.pumpWidget(SizedBox());
  AnimationController c(milliseconds(200));
  std::vector<AnimationStatus> statuses;
  c.addStatusListener([&](AnimationStatus s) { statuses.push_back(s); });
  auto done = c.forward();
  tester.pump();  // the first frame starts the clock
  // 50 of 200 ms gives 0.25, and the 150 ms after it complete the run.
  tester.pump(milliseconds(50));
  EXPECT_DOUBLE_EQ(c.value(), 0.25);
  tester.pump(milliseconds(150));
  EXPECT_DOUBLE_EQ(c.value(), 1);
  EXPECT_TRUE(done.isCompleted());
  EXPECT_TRUE(c.isCompleted());
  c.reverse();
  // Reversing starts a new run, so it needs a starting frame of its own.
  tester.pump();
  tester.pump(milliseconds(100));
  EXPECT_DOUBLE_EQ(c.value(), 0.5);
  tester.pumpAndSettle();
  EXPECT_TRUE(c.isDismissed());
  EXPECT_EQ(statuses, (std::vector<AnimationStatus>{AnimationStatus::forward, AnimationStatus::completed,
                                                    AnimationStatus::reverse, AnimationStatus::dismissed}));
  // With `true` the controller runs back down instead of jumping to 0. After 300 ms it has gone
  // 200 ms up and 100 ms down, so the value is 0.5 and the status is reverse.
  c.repeat(true);
  tester.pump();
  tester.pump(milliseconds(300));  // half way down the second cycle
  EXPECT_DOUBLE_EQ(c.value(), 0.5);
  EXPECT_EQ(c.status(), AnimationStatus::reverse);
  // A repeating animation never settles, so the 2 s limit of virtual time has to end the wait with
  // an exception.
  EXPECT_THROW(tester.pumpAndSettle(milliseconds(100), std::chrono::seconds(2)), std::runtime_error);
  c.stop();
  EXPECT_EQ(tester.pumpAndSettle(), 1);
}

TEST(Animation, CurvesAndTweens) {
  for (const Curve* curve : {&Curves::linear, &Curves::easeIn, &Curves::easeOut, &Curves::easeInOut, &Curves::easeOutCubic}) {
    EXPECT_NEAR((*curve)(0), 0, 1e-6);
    EXPECT_NEAR((*curve)(1), 1, 1e-6);
  }
  EXPECT_GT(Curves::easeOutCubic(0.5), 0.8);
  EXPECT_NEAR(Curves::easeInOut(0.5), 0.5, 1e-6);
  EXPECT_LT(Curves::easeIn(0.3), 0.3);
  // Half of 255 is 127.5, which rounds up to 0x80; the alpha is equal at both ends and stays.
  EXPECT_EQ(ColorTween({Color(0xFF000000), Color(0xFFFFFFFF)}).transform(0.5), Color(0xFF808080));
  // -1 + 0.75 * 2 = 0.5.
  EXPECT_EQ(AlignmentTween({Alignment{-1, 0}, Alignment{1, 0}}).transform(0.75), (Alignment{0.5, 0}));
  EXPECT_EQ(SizeTween({Size{0, 10}, Size{100, 30}}).transform(0.5), (Size{50, 20}));
}

TEST(Animation, AnimatedAlignSlidesToItsNewTarget) {
  WidgetTester tester({300, 100});
  auto build = [](Alignment a) {
    return AnimatedAlign(a, milliseconds(200), SizedBox({100.0, 100.0, nullptr, Key("pill")}));
  };
  // The first build takes its alignment at once, without sliding in.
  tester.pumpWidget(build(Alignment{-1, 0}));
  EXPECT_EQ(tester.rectOf(find::byKey(Key("pill"))).left, 0);
  tester.pumpWidget(build(Alignment{1, 0}));
  // The 100 px pill has 300 - 100 = 200 px to travel, so half the time puts it at 100. No starting
  // pump is needed, as pumpWidget() has already run the frame that starts the slide.
  tester.pump(milliseconds(100));
  EXPECT_DOUBLE_EQ(tester.rectOf(find::byKey(Key("pill"))).left, 100);
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(tester.rectOf(find::byKey(Key("pill"))).left, 200);
}

TEST(AppLifecycle, ObserversHearEachChangeOnceAndMayLeaveWhileTold) {
  WidgetTester tester;
  struct Recorder : WidgetsBindingObserver {
    std::vector<AppLifecycleState> seen;
    std::function<void()> onChange;
    void didChangeAppLifecycleState(AppLifecycleState state) override {
      seen.push_back(state);
      if (onChange) onChange();
    }
  };
  Recorder first, second;
  WidgetsBinding& binding = tester.binding();
  binding.addObserver(&first);
  binding.addObserver(&second);
  binding.addObserver(&first);  // once only
  // Changes the observer list while the binding is going through it. The detached change runs this
  // again, so removing an observer that has already left has to do nothing.
  first.onChange = [&] { binding.removeObserver(&second); };
  binding.handleAppLifecycleStateChanged(AppLifecycleState::resumed);
  binding.handleAppLifecycleStateChanged(AppLifecycleState::resumed);  // no change, nobody told
  binding.handleAppLifecycleStateChanged(AppLifecycleState::detached);
  EXPECT_EQ(first.seen, (std::vector<AppLifecycleState>{AppLifecycleState::resumed, AppLifecycleState::detached}));
  EXPECT_TRUE(second.seen.empty()) << "removed by the first observer before its turn";
  EXPECT_EQ(binding.lifecycleState(), AppLifecycleState::detached);
  // The binding holds plain pointers and the recorders are destroyed before the tester, so the one
  // still registered has to be removed.
  binding.removeObserver(&first);
}

}  // namespace
}  // namespace toolkit
