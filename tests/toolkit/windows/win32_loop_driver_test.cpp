#include "toolkit/windows/win32_loop_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/channels/in_process_messenger.h"
#include "toolkit/channels/method_channel.h"
#include "toolkit/windows/win32_task_runner.h"

namespace toolkit::windows {
namespace {

using std::chrono::milliseconds;
// A bound for waits on the real message loop, wide enough for a slow, loaded machine.
constexpr DWORD kWait = 30000;

class LoopDriverTest : public ::testing::Test {
 protected:
  // Records what ran, on which thread and when.
  void Record(const std::string& name) {
    ran_.push_back(name);
    threads_.push_back(GetCurrentThreadId());
  }

  RealEventLoop loop_;
  Win32LoopDriver driver_{loop_};
  const DWORD platform_thread_ = GetCurrentThreadId();
  std::vector<std::string> ran_;
  std::vector<DWORD> threads_;
};

// What the loop promises on the real clock: every task runs on the platform thread, posts of one
// thread run in their order, and a timed task runs no sooner than its delay. Where a worker's post
// falls among the timers depends on the machine's load.
TEST_F(LoopDriverTest, RunsPostedTimedAndCrossThreadTasksOnTheMessageLoop) {
  const auto start = std::chrono::steady_clock::now();
  TimePoint timed_at{};
  loop_.postDelayed(milliseconds(20), [&] {
    Record("early");
    loop_.postDelayed(milliseconds(40), [&] { Record("late"), timed_at = std::chrono::steady_clock::now(); });
  });
  loop_.post([&] { Record("first"); });
  loop_.post([&] { Record("second"); });
  std::thread([&] { loop_.post([&] { Record("from worker"); }); }).join();

  ASSERT_TRUE(PumpMessagesUntil([&] { return ran_.size() == 5; }, kWait));
  auto at = [&](const std::string& name) { return std::find(ran_.begin(), ran_.end(), name) - ran_.begin(); };
  EXPECT_LT(at("first"), at("second"));
  EXPECT_LT(at("early"), at("late"));
  EXPECT_LT(at("from worker"), 5);
  for (DWORD thread : threads_) EXPECT_EQ(thread, platform_thread_);
  EXPECT_GE(timed_at - start, milliseconds(60));
}

TEST_F(LoopDriverTest, AWorkerPostWakesAnIdleMessageLoop) {
  // Nothing is due; the pump sleeps until the worker's post wakes it.
  std::thread worker([&] {
    std::this_thread::sleep_for(milliseconds(30));
    loop_.post([&] { Record("woken"); });
  });
  const bool done = PumpMessagesUntil([&] { return !ran_.empty(); }, kWait);
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(threads_.front(), platform_thread_);
}

TEST_F(LoopDriverTest, CancelledTimedTaskDoesNotRun) {
  const TaskId id = loop_.postDelayed(milliseconds(10), [&] { Record("cancelled"); });
  loop_.postDelayed(milliseconds(40), [&] { Record("kept"); });
  loop_.cancel(id);
  ASSERT_TRUE(PumpMessagesUntil([&] { return !ran_.empty(); }, kWait));
  EXPECT_EQ(ran_, std::vector<std::string>{"kept"});
}

// Pumps this thread's messages until done() holds, counting those that woke a loop driver (its
// wake message or its timer).
int LoopWakesUntil(const std::function<bool()>& done) {
  int wakes = 0;
  const ULONGLONG deadline = GetTickCount64() + kWait;
  while (!done() && GetTickCount64() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      wchar_t name[32] = {};
      if (msg.hwnd != nullptr && GetClassNameW(msg.hwnd, name, 32) > 0 && std::wstring(name) == L"QUORVEL_LOOP_DRIVER") {
        ++wakes;
      }
      DispatchMessageW(&msg);
      if (done()) return wakes;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return done() ? wakes : -1;
}

// A step of an animation wakes the thread once: the timed task, the continuations it sets going
// and the frame they ask for run in that one wake. A run bounded to nothing lets the thread's
// messages in between each of them.
TEST(LoopDriverWakesTest, ATimedTaskAndWhatItSetsGoingShareOneWakeWhileTheRunIsShort) {
  struct Case {
    std::chrono::milliseconds quick_run;
    int wakes;
  };
  for (const Case& c : {Case{std::chrono::minutes(1), 1}, Case{std::chrono::milliseconds(0), 3}}) {
    SCOPED_TRACE("quick run " + std::to_string(c.quick_run.count()) + " ms");
    RealEventLoop loop;
    Win32LoopDriver driver(loop, {.quickRun = c.quick_run});
    // As an animation's step sets up the next one: from a task.
    bool framed = false;
    bool posted = false;
    loop.post([&] {
      loop.postDelayed(milliseconds(30), [&] {
        loop.post([&] { loop.postDelayed(milliseconds(0), [&] { framed = true; }); });
      });
      posted = true;
    });
    ASSERT_GE(LoopWakesUntil([&] { return posted; }), 0);
    EXPECT_EQ(LoopWakesUntil([&] { return framed; }), c.wakes);
  }
}

// A task that waits, running the thread's messages, for another task that it posted itself gets
// it (as the window's close waits for the application's answer).
TEST_F(LoopDriverTest, ATaskWaitingInANestedPumpForATaskItPostedGetsIt) {
  bool answered = false;
  bool waited = false;
  loop_.post([&] {
    loop_.post([&] { answered = true; });
    waited = PumpMessagesUntil([&] { return answered; }, kWait);
  });
  ASSERT_TRUE(PumpMessagesUntil([&] { return answered && waited; }, kWait));
}

TEST_F(LoopDriverTest, TaskRunnerPostsKeepTheirOrderWithTheLoopsOwnPosts) {
  Win32TaskRunner runner(loop_);
  std::vector<std::string> expected;
  // From the platform thread and from a worker, alternately through the runner and the loop.
  auto postBoth = [&](const std::string& from) {
    for (int i = 0; i < 20; ++i) {
      const std::string name = from + std::to_string(i);
      if (i % 2 == 0) {
        runner.PostTask([this, name] { Record(name); });
      } else {
        loop_.post([this, name] { Record(name); });
      }
    }
  };
  postBoth("platform ");
  std::thread worker([&] { postBoth("worker "); });
  worker.join();
  for (const std::string from : {"platform ", "worker "}) {
    for (int i = 0; i < 20; ++i) expected.push_back(from + std::to_string(i));
  }
  ASSERT_TRUE(PumpMessagesUntil([&] { return ran_.size() == expected.size(); }, kWait));
  EXPECT_EQ(ran_, expected);
  for (DWORD thread : threads_) EXPECT_EQ(thread, platform_thread_);
  EXPECT_TRUE(runner.RunsTasksOnCurrentThread());
}

TEST_F(LoopDriverTest, ChannelAnswerFromAWorkerArrivesOnThePlatformThread) {
  Win32TaskRunner runner(loop_);
  InProcessMessenger platform(&runner);
  InProcessMessenger app(&runner);
  InProcessMessenger::Connect(app, platform);
  std::thread worker;
  MethodChannel(&platform, "echo").SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    const EncodableValue args = call.arguments() ? *call.arguments() : EncodableValue();
    worker = std::thread([args, result = std::shared_ptr<MethodResult>(std::move(result))] { result->Success(args); });
  });
  EncodableValue answer;
  DWORD answered_on = 0;
  MethodChannel(&app, "echo").InvokeMethod(
      "say", std::make_unique<EncodableValue>("привет"),
      std::make_unique<MethodResultFunctions>(
          [&](const EncodableValue& value) { answer = value, answered_on = GetCurrentThreadId(); }, nullptr, nullptr));
  const bool answered = PumpMessagesUntil([&] { return answered_on != 0; }, kWait);
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer, EncodableValue("привет"));
  EXPECT_EQ(answered_on, platform_thread_);
}

}  // namespace
}  // namespace toolkit::windows
