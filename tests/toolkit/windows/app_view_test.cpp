// The application's view on a real window: messages posted to the engine's view window reach the
// widgets, and frames are drawn only when something changed, at most once per display refresh.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "tests/toolkit/view/input_test_page.h"
#include "tests/toolkit/windows/hardware_input.h"
#include "toolkit/async/real_event_loop.h"
#include "toolkit/testing/finders.h"
#include "toolkit/testing/recording_canvas.h"
#include "toolkit/widgets/animation.h"
#include "toolkit/windows/app_view/app_view.h"
#include "toolkit/windows/graphics/graphics_scope.h"
#include "toolkit/windows/view_window.h"
#include "toolkit/windows/win32_loop_driver.h"

namespace toolkit::windows {
namespace {

using Clock = std::chrono::steady_clock;
constexpr DWORD kWait = 10000;

// Draws through the window's real renderer and notes when each frame came. A frame can be made to
// cost a given time more, as a frame of long scrolling labels costs under software drawing.
class TimedTarget : public FrameTarget {
 public:
  TimedTarget(std::unique_ptr<FrameTarget> inner, std::vector<Clock::time_point>* frames,
              const std::chrono::milliseconds* extra_cost)
      : inner_(std::move(inner)), frames_(frames), extra_cost_(extra_cost) {}
  bool Render(const std::function<void(Canvas&)>& paint, double dpiScale, const FrameDamage& damage) override {
    frames_->push_back(Clock::now());
    if (damage.isWhole()) ++wholeFrames;
    for (const auto until = Clock::now() + *extra_cost_; Clock::now() < until;) {
    }
    if (inner_) return inner_->Render(paint, dpiScale, damage);
    paint(canvas_);
    return true;
  }
  void Resize(int widthPx, int heightPx) override {
    if (inner_) inner_->Resize(widthPx, heightPx);
  }
  bool PresentAgain() override {
    const bool shown = inner_ && inner_->PresentAgain();
    if (shown) ++presents;
    return shown;
  }
  int presents = 0;
  int wholeFrames = 0;

 private:
  std::unique_ptr<FrameTarget> inner_;
  std::vector<Clock::time_point>* frames_;
  const std::chrono::milliseconds* extra_cost_;
  RecordingCanvas canvas_;
};

constexpr std::chrono::milliseconds kNoExtraCost{0};

class AppViewTest : public ::testing::Test {
 protected:
  AppViewTest() {
    host_ = CreateWindowExW(0, L"STATIC", L"view host", WS_OVERLAPPEDWINDOW, 50, 50, 640, 520, nullptr, nullptr,
                            nullptr, nullptr);
    app_view_ = std::make_unique<AppView>(
        binding_, loop_,
        AppViewOptions{.makeTarget = [this](HWND window) -> std::unique_ptr<FrameTarget> {
                         auto target = std::make_unique<TimedTarget>(MakeWindowRendererTarget(window), &frames_,
                                                                     &frame_cost_);
                         target_ = target.get();
                         return target;
                       },
                       .onFrameDrawn = [this] { ++frames_reported_; }});
    binding_.runApp(page_.build());
    view_ = std::make_unique<ViewWindow>(600, 480, host_, [this](const QuorvelViewEvent& e) { app_view_->HandleEvent(e); });
    EXPECT_TRUE(PumpMessagesUntil([this] { return !frames_.empty(); }, kWait)) << "no first frame";
  }
  ~AppViewTest() override {
    view_.reset();
    app_view_.reset();
    if (host_ != nullptr) DestroyWindow(host_);
  }

  HWND view() const { return view_->handle(); }
  // The centre of the keyed element in the view's physical pixels.
  POINT CentreOf(const char* key) {
    auto found = find::byKey(Key(key)).evaluate(*binding_.rootElement());
    EXPECT_EQ(found.size(), 1u) << key;
    const Offset centre = found.front()->renderObject()->globalRect().center();
    const double scale = app_view_->metrics().scale();
    return {static_cast<LONG>(centre.dx * scale), static_cast<LONG>(centre.dy * scale)};
  }
  void Click(POINT at) {
    PostMessageW(view(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(view(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  }
  // Waits until no frame is asked for and the tree is clean.
  bool Settled() {
    return PumpMessagesUntil([this] { return !app_view_->framePending() && !binding_.hasScheduledFrame(); }, kWait);
  }

  RealEventLoop loop_;
  ScopedCurrentLoop current_{loop_};
  Win32LoopDriver driver_{loop_};
  GraphicsScope graphics_;  // DirectWrite text, as the application has it
  WidgetsBinding binding_;
  testing_page::InputPage page_;
  std::vector<Clock::time_point> frames_;
  std::chrono::milliseconds frame_cost_{0};
  int frames_reported_ = 0;
  TimedTarget* target_ = nullptr;
  HWND host_ = nullptr;
  std::unique_ptr<AppView> app_view_;
  std::unique_ptr<ViewWindow> view_;
};

TEST_F(AppViewTest, PostedClicksTextAndWheelReachTheWidgets) {
  ASSERT_TRUE(app_view_->attached());
  EXPECT_EQ(binding_.mediaQuery().size, (Size{600, 480}));

  Click(CentreOf("count"));
  ASSERT_TRUE(PumpMessagesUntil([this] { return page_.clicks.value() == 1; }, kWait));
  // The change is drawn: a frame after the click shows the new count.
  const size_t before = frames_.size();
  ASSERT_TRUE(PumpMessagesUntil([&] { return frames_.size() > before; }, kWait));
  auto text = find::byKey(Key("count-text")).evaluate(*binding_.rootElement());
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(static_cast<const Text&>(text.front()->widget()).data, "Clicked 1");
  EXPECT_EQ(GetFocus(), view()) << "a click gives the view the keyboard focus";

  // Typing into the field once a click has focused it; a surrogate pair arrives as two WM_CHARs.
  Click(CentreOf("field"));
  for (const WPARAM unit : {WPARAM(0x41F), WPARAM(0x440), WPARAM(0xD83D), WPARAM(0xDE00), WPARAM('x')}) {
    PostMessageW(view(), WM_CHAR, unit, 1);
  }
  PostMessageW(view(), WM_KEYDOWN, VK_BACK, 1);
  PostMessageW(view(), WM_CHAR, 0x08, 1);  // the Backspace's own character must not type anything
  PostMessageW(view(), WM_KEYUP, VK_BACK, 1 | (1u << 31) | (1 << 30));
  ASSERT_TRUE(PumpMessagesUntil([this] { return page_.field.text() == "Пр😀"; }, kWait)) << page_.field.text();

  // The wheel message carries screen coordinates.
  POINT wheel_at = CentreOf("list");
  ClientToScreen(view(), &wheel_at);
  PostMessageW(view(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(wheel_at.x, wheel_at.y));
  ASSERT_TRUE(PumpMessagesUntil([this] { return page_.scroll.offset() > 0; }, kWait));
  EXPECT_DOUBLE_EQ(page_.scroll.offset(), ViewInputRouter::kWheelStepPixels);
  EXPECT_EQ(page_.clicks.value(), 1);
}

TEST_F(AppViewTest, FramesComeOnlyWhenDirtyAndNeverTwiceWithinARefresh) {
  ASSERT_TRUE(Settled());
  EXPECT_EQ(frames_reported_, static_cast<int>(frames_.size()));

  // Idle: no frames.
  size_t count = frames_.size();
  PumpMessagesUntil([] { return false; }, 250);
  EXPECT_EQ(frames_.size(), count) << "an idle view draws nothing";

  // A burst of changes is drawn in few frames, paced.
  const auto burst_start = Clock::now();
  for (int i = 0; i < 20; ++i) {
    page_.clicks.setValue(page_.clicks.value() + 1);
    PumpMessagesUntil([] { return false; }, 2);
  }
  ASSERT_TRUE(Settled());
  const auto burst_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - burst_start).count();
  EXPECT_LE(static_cast<long long>(frames_.size() - count), burst_ms / 15 + 1);

  // A running animation keeps frames coming, no closer than the refresh, and they stop with it.
  count = frames_.size();
  // Long enough for several frames even when each frame is slow on a loaded machine.
  AnimationController animation(std::chrono::milliseconds(1500));
  const auto animation_start = Clock::now();
  unawaited(animation.forward());
  ASSERT_TRUE(PumpMessagesUntil([&] { return animation.isCompleted(); }, kWait));
  ASSERT_TRUE(Settled());
  const auto animation_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - animation_start).count();
  const size_t animated = frames_.size() - count;
  EXPECT_GE(animated, 3u) << "an animation is drawn while it runs";
  // Frames are noted when they are drawn, after their build and layout, which a loaded machine
  // stretches unevenly: two can be drawn closer together than their starts were. Their number
  // still keeps to the refresh (the pacer's own spacing is tested on virtual time).
  EXPECT_LE(static_cast<long long>(animated), animation_ms / 15 + 1);
  count = frames_.size();
  PumpMessagesUntil([] { return false; }, 150);
  EXPECT_EQ(frames_.size(), count);
}

// While nobody can see the window nothing is drawn: the tree still builds (slowly) what changes, and
// hears that it is hidden; once seen again, the whole window is drawn.
TEST_F(AppViewTest, AViewNobodyCanSeeDrawsNothingAndAllOfItOnceSeenAgain) {
  ASSERT_TRUE(Settled());
  view_->SetVisible(false);
  EXPECT_EQ(binding_.lifecycleState(), AppLifecycleState::hidden);
  const size_t count = frames_.size();
  const int built = binding_.frameCount();
  AnimationController animation(std::chrono::milliseconds(600));
  unawaited(animation.forward());
  page_.clicks.setValue(7);
  ASSERT_TRUE(PumpMessagesUntil([&] { return animation.isCompleted(); }, kWait));
  ASSERT_TRUE(Settled());
  EXPECT_EQ(frames_.size(), count) << "drawn while nobody could see it";
  EXPECT_GT(binding_.frameCount(), built) << "the tree went on";
  EXPECT_LE(binding_.frameCount() - built, 8) << "at the slow pace";

  const int whole = target_->wholeFrames;
  view_->SetVisible(true);
  EXPECT_EQ(binding_.lifecycleState(), AppLifecycleState::resumed);
  ASSERT_TRUE(PumpMessagesUntil([&] { return frames_.size() > count; }, kWait));
  EXPECT_EQ(target_->wholeFrames, whole + 1) << "all of the window, not only what changed";
}

TEST_F(AppViewTest, SizeAndDpiChangesRelayOutInLogicalPixelsAndDetachStopsFrames) {
  MoveWindow(view(), 0, 0, 450, 300, TRUE);
  ASSERT_TRUE(PumpMessagesUntil([this] { return binding_.mediaQuery().size == Size{450, 300}; }, kWait));
  view_->OnDpiChanged(144);
  EXPECT_EQ(binding_.mediaQuery().size, (Size{300, 200}));
  EXPECT_DOUBLE_EQ(binding_.mediaQuery().devicePixelRatio, 1.5);
  ASSERT_TRUE(Settled());

  // A click at the button's physical position still hits it at 150 %.
  Click(CentreOf("count"));
  ASSERT_TRUE(PumpMessagesUntil([this] { return page_.clicks.value() == 1; }, kWait));

  // A paint request of the shown window puts its pixels back even when nothing changed: the
  // kept frame again where the renderer keeps one (software), else a new frame.
  ShowWindow(host_, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(Settled());
  PumpMessagesUntil([] { return false; }, 50);  // the paint of the window being shown
  size_t count = frames_.size();
  const int presents = target_->presents;
  InvalidateRect(view(), nullptr, FALSE);
  ASSERT_TRUE(PumpMessagesUntil([&] { return frames_.size() > count || target_->presents > presents; }, kWait));
  if (target_->presents > presents) {
    PumpMessagesUntil([] { return false; }, 50);
    EXPECT_EQ(frames_.size(), count) << "the kept frame was shown: nothing to draw";
  }

  view_.reset();
  EXPECT_FALSE(app_view_->attached());
  count = frames_.size();
  page_.clicks.setValue(100);
  PumpMessagesUntil([] { return false; }, 100);
  EXPECT_EQ(frames_.size(), count) << "a detached view draws nothing";
}

// The engine shows the window on the first frame it hears of: frames drawn before the application
// has mounted its tree (while it still reads its files) show nothing of it and are not told.
TEST(AppViewStartTest, FramesAreToldFromTheApplicationsFirstTreeOn) {
  RealEventLoop loop;
  ScopedCurrentLoop current(loop);
  Win32LoopDriver driver(loop);
  GraphicsScope graphics;
  WidgetsBinding binding;
  testing_page::InputPage page;
  std::vector<Clock::time_point> frames;
  int reported = 0;
  HWND host = CreateWindowExW(0, L"STATIC", L"view host", WS_OVERLAPPEDWINDOW, 50, 50, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
  {
    AppView view(binding, loop,
                 {.makeTarget = [&frames](HWND) -> std::unique_ptr<FrameTarget> {
                    return std::make_unique<TimedTarget>(nullptr, &frames, &kNoExtraCost);
                  },
                  .onFrameDrawn = [&reported] { ++reported; }});
    ViewWindow window(380, 260, host, [&view](const QuorvelViewEvent& e) { view.HandleEvent(e); });
    ASSERT_TRUE(PumpMessagesUntil([&] { return !frames.empty() && !view.framePending(); }, kWait));
    EXPECT_EQ(reported, 0) << "an empty frame was told";
    binding.runApp(page.build());
    ASSERT_TRUE(PumpMessagesUntil([&] { return reported > 0; }, kWait)) << "the application's frame was not told";
    EXPECT_GE(frames.size(), 2u);
  }
  DestroyWindow(host);
}

// Input comes before the loop's own work. The clicks below are real input (the thread's input
// queue, as the mouse gives it), while frames or tasks keep falling due: each is answered while
// that work still goes on, not once it has stopped.
class InputFirstTest : public AppViewTest {
 protected:
  InputFirstTest() {
    ShowWindow(host_, SW_SHOWNOACTIVATE);  // the mouse reaches only a shown window
    EXPECT_TRUE(Settled());
    page_.clicks.addListener([this] {
      if (at_click_) at_click_();
    });
  }

  // Waits until the click has been counted; at_click_ saw the state at that moment.
  bool Answered() { return PumpMessagesUntil([this] { return page_.clicks.value() == 1; }, kWait); }

  std::function<void()> at_click_;
};

// Frames slower than the display's interval, as while a long label scrolls.
TEST_F(InputFirstTest, AClickIsAnsweredWhileSlowAnimationFramesKeepComing) {
  const POINT button = CentreOf("count");
  frame_cost_ = std::chrono::milliseconds(40);
  AnimationController scrolling(std::chrono::seconds(20));
  unawaited(scrolling.forward());
  const size_t before = frames_.size();
  ASSERT_TRUE(PumpMessagesUntil([&] { return frames_.size() >= before + 3; }, kWait));

  bool animating = false;
  at_click_ = [&] { animating = scrolling.isAnimating(); };
  ASSERT_TRUE(testing_input::Click(view(), button));
  ASSERT_TRUE(Answered());
  EXPECT_TRUE(animating) << "the click waited for the animation to end";
  scrolling.stop();
}

// A window shown again or uncovered while frames keep coming (they draw only what moves) gets all
// its pixels back: the last frame shown again, or the next one drawn whole.
TEST_F(InputFirstTest, ARepaintWhileFramesKeepComingGivesTheWindowAllItsPixels) {
  AnimationController scrolling(std::chrono::seconds(20));
  unawaited(scrolling.forward());
  const size_t before = frames_.size();
  ASSERT_TRUE(PumpMessagesUntil([&] { return frames_.size() >= before + 3; }, kWait));
  for (int round = 0; round < 5; ++round) {
    const int presents = target_->presents, wholes = target_->wholeFrames;
    InvalidateRect(view(), nullptr, FALSE);
    EXPECT_TRUE(PumpMessagesUntil(
        [&] { return target_->presents > presents || target_->wholeFrames > wholes; }, kWait))
        << "round " << round << ": the repaint drew only what moved";
  }
  scrolling.stop();
}

TEST_F(InputFirstTest, AClickIsAnsweredWhileDueWorkKeepsArriving) {
  const POINT button = CentreOf("count");
  const auto until = Clock::now() + std::chrono::seconds(20);
  int runs = 0;
  bool working = true;
  std::function<void()> work = [&] {
    ++runs;
    working = Clock::now() < until && page_.clicks.value() == 0;
    if (working) loop_.post(work);
  };
  loop_.post(work);
  ASSERT_TRUE(PumpMessagesUntil([&] { return runs >= 10; }, kWait));

  bool still_working = false;
  at_click_ = [&] { still_working = working; };
  ASSERT_TRUE(testing_input::Click(view(), button));
  ASSERT_TRUE(Answered());
  EXPECT_TRUE(still_working) << "the click waited for the posted work to end";
  ASSERT_TRUE(PumpMessagesUntil([&] { return !working; }, kWait));
}

// A flood of wheel notches while slow frames keep coming: every notch and then the click are
// taken in their order, before the frames they asked for.
TEST_F(InputFirstTest, WheelNotchesAndAClickAreTakenInOrderWhileSlowFramesKeepComing) {
  const POINT button = CentreOf("count");
  const POINT list = CentreOf("list");
  frame_cost_ = std::chrono::milliseconds(30);
  AnimationController scrolling(std::chrono::seconds(20));
  unawaited(scrolling.forward());
  const size_t before = frames_.size();
  ASSERT_TRUE(PumpMessagesUntil([&] { return frames_.size() >= before + 3; }, kWait));

  constexpr int kNotches = 30;
  bool animating = false;
  double offset = -1;
  at_click_ = [&] {
    animating = scrolling.isAnimating();
    offset = page_.scroll.offset();
  };
  ASSERT_TRUE(testing_input::Wheel(view(), list, -kNotches));
  ASSERT_TRUE(testing_input::Click(view(), button));
  ASSERT_TRUE(Answered());
  EXPECT_TRUE(animating) << "the notches and the click waited for the animation to end";
  EXPECT_DOUBLE_EQ(offset, kNotches * ViewInputRouter::kWheelStepPixels) << "every notch came before the click";
  scrolling.stop();
}

// Keys typed just before a click are in the field when the click is handled, also while work
// keeps falling due.
TEST_F(InputFirstTest, KeysTypedJustBeforeAClickAreAllTakenBeforeIt) {
  const POINT button = CentreOf("count");
  SetForegroundWindow(host_);  // keys go to the focus of the active window
  ASSERT_TRUE(testing_input::Click(view(), CentreOf("field")));
  ASSERT_TRUE(PumpMessagesUntil([this] { return GetFocus() == view(); }, kWait));
  ASSERT_TRUE(Settled());
  frame_cost_ = std::chrono::milliseconds(30);
  AnimationController scrolling(std::chrono::seconds(20));
  unawaited(scrolling.forward());

  const std::wstring address = L"http://127.0.0.1:37300/walk-home";
  std::string typed;
  at_click_ = [&] { typed = page_.field.text(); };
  ASSERT_TRUE(testing_input::Type(view(), address));
  ASSERT_TRUE(testing_input::Click(view(), button));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(typed, "http://127.0.0.1:37300/walk-home");
  scrolling.stop();
}

}  // namespace
}  // namespace toolkit::windows
