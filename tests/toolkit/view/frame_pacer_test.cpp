#include <gtest/gtest.h>

#include <vector>

#include "toolkit/async/virtual_time_loop.h"
#include "toolkit/testing/fixed_text_shaper.h"
#include "toolkit/testing/recording_canvas.h"
#include "toolkit/view/frame_pacer.h"
#include "toolkit/widgets/animation.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/provider.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

class FramePacerTest : public ::testing::Test {
 protected:
  // Virtual milliseconds since the start at which frames were drawn.
  std::vector<long> frameTimes;
  VirtualTimeLoop loop;
  FramePacer pacer{loop, [this] {
                     frameTimes.push_back(static_cast<long>(loop.elapsed().count()));
                     if (onFrame) onFrame();
                   }};
  std::function<void()> onFrame;
};

TEST_F(FramePacerTest, RequestsCoalesceAndNoFrameFollowsTheLastWithinAnInterval) {
  pacer.requestFrame();
  pacer.requestFrame();
  loop.runUntilIdle();
  EXPECT_EQ(frameTimes, (std::vector<long>{0})) << "a first request is drawn at once, two requests are one frame";

  loop.advance(milliseconds(5));
  pacer.requestFrame();
  pacer.requestFrame();
  loop.advance(milliseconds(10));
  EXPECT_EQ(frameTimes.size(), 1u) << "15 ms after the last frame is too early";
  loop.advance(milliseconds(1));
  EXPECT_EQ(frameTimes, (std::vector<long>{0, 16}));

  // Long after the last frame a request is drawn without waiting.
  loop.advance(milliseconds(500));
  pacer.requestFrame();
  loop.runUntilIdle();
  EXPECT_EQ(frameTimes, (std::vector<long>{0, 16, 516}));
}

TEST_F(FramePacerTest, IdleMeansNothingScheduledAndCancelDropsARequest) {
  pacer.requestFrame();
  loop.runUntilIdle();
  loop.advance(std::chrono::seconds(10));
  EXPECT_EQ(frameTimes.size(), 1u);
  EXPECT_EQ(loop.pendingTasks(), 0u) << "an idle view keeps no timer";
  EXPECT_FALSE(pacer.framePending());

  pacer.requestFrame();
  EXPECT_TRUE(pacer.framePending());
  pacer.cancel();
  loop.advance(milliseconds(100));
  EXPECT_EQ(frameTimes.size(), 1u);
}

TEST_F(FramePacerTest, AFrameAskingForTheNextKeepsTheDisplayPace) {
  int left = 5;
  onFrame = [&] {
    if (--left > 0) pacer.requestFrame();
  };
  pacer.requestFrame();
  loop.advance(milliseconds(200));
  EXPECT_EQ(frameTimes, (std::vector<long>{0, 16, 32, 48, 64}));
}

// Frames that take longer than an interval (software drawing, long scrolling labels) keep to the
// display's slots: the slots they overran are dropped and the next frame waits for the next slot,
// so the loop is free between frames instead of drawing one right after the other.
TEST_F(FramePacerTest, ASlowFrameDropsTheSlotsItMissedAndTheNextWaitsForASlot) {
  std::vector<long> ends;
  onFrame = [&] {
    loop.spend(milliseconds(40));
    ends.push_back(static_cast<long>(loop.elapsed().count()));
    pacer.requestFrame();
  };
  pacer.requestFrame();
  loop.advance(milliseconds(200));
  EXPECT_EQ(frameTimes, (std::vector<long>{0, 48, 96, 144, 192}));
  for (size_t i = 1; i < frameTimes.size(); ++i) EXPECT_GT(frameTimes[i], ends[i - 1]) << "frame " << i;
}

// An animation asks for the next frame while this one draws (its tick comes first). Placed from
// the frame's start, that next frame was due before a slow frame had ended, so every run of the
// loop drew one: work that came up meanwhile, an answer resuming one waiting step after another,
// got one step per frame (a failed connect took seconds to show). Placed from the frame's end, the
// next frame leaves the loop time for all of it.
TEST_F(FramePacerTest, WorkThatComesUpWhileASlowFrameDrawsRunsBeforeTheNextFrame) {
  std::vector<long> steps;
  std::function<void(int)> step = [&](int left) {
    steps.push_back(static_cast<long>(loop.elapsed().count()));
    if (left > 0) loop.post([&step, left] { step(left - 1); });
  };
  onFrame = [&] {
    pacer.requestFrame();  // as a ticker does, before the frame's work
    if (frameTimes.size() == 1) loop.post([&] { step(5); });  // an answer arriving meanwhile
    loop.spend(milliseconds(300));
  };
  pacer.requestFrame();
  loop.advance(milliseconds(700));
  ASSERT_GE(frameTimes.size(), 2u);
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_LT(steps.back(), frameTimes[1]) << "every step ran before the second frame";
  for (size_t i = 1; i < frameTimes.size(); ++i) {
    EXPECT_GE(frameTimes[i] - frameTimes[i - 1], 300 + 8) << "half an interval free after a slow frame " << i;
  }
}

// The pacer drawing a real binding: what is dirty and what animates decides the frames.
class PacedBindingTest : public ::testing::Test {
 protected:
  PacedBindingTest() {
    TextShaper::setCurrent(&shaper);
    binding.setCanvas(&canvas);
    binding.setFrameRequestHandler([this] { pacer.requestFrame(); });
  }
  ~PacedBindingTest() override { TextShaper::setCurrent(nullptr); }

  VirtualTimeLoop loop;
  FixedAdvanceTextShaper shaper;
  RecordingCanvas canvas;
  ValueNotifier<int> counter{0};  // outlives the tree that listens to it
  WidgetsBinding binding;
  FramePacer pacer{loop, [this] { binding.drawFrame(); }};
};

TEST_F(PacedBindingTest, ChangesAreDrawnOncePerIntervalAndAnimationsRunAtThePaceUntilDone) {
  binding.runApp(Provider<ValueNotifier<int>>::value(counter, Builder([](BuildContext& context) -> WidgetRef {
    return Text(std::to_string(context.watch<ValueNotifier<int>>().value()));
  })));
  loop.runUntilIdle();
  EXPECT_EQ(binding.frameCount(), 1);

  // A burst of changes inside one interval is one more frame, at the pace.
  loop.advance(milliseconds(2));
  counter.setValue(1);
  counter.setValue(2);
  loop.advance(milliseconds(3));
  counter.setValue(3);
  loop.advance(milliseconds(20));
  EXPECT_EQ(binding.frameCount(), 2);
  EXPECT_FALSE(binding.hasScheduledFrame());

  // Nothing dirty: no frames however long.
  loop.advance(std::chrono::seconds(5));
  EXPECT_EQ(binding.frameCount(), 2);

  // A running animation keeps frames coming at the pace, and they stop with it.
  AnimationController controller(milliseconds(160));
  unawaited(controller.forward());
  loop.advance(milliseconds(400));
  const int animated = binding.frameCount() - 2;
  EXPECT_GE(animated, 10);
  EXPECT_LE(animated, 12) << "at most one frame per 16 ms over 160 ms";
  EXPECT_TRUE(controller.isCompleted());
  const int settled = binding.frameCount();
  loop.advance(std::chrono::seconds(2));
  EXPECT_EQ(binding.frameCount(), settled);
  EXPECT_EQ(loop.pendingTasks(), 0u);
}

}  // namespace
}  // namespace toolkit
