#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/async/real_event_loop.h"
#include "toolkit/async/virtual_time_loop.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

TEST(VirtualTimeLoop, RunsTasksInDueOrderThenPostingOrder) {
  VirtualTimeLoop loop;
  std::vector<std::string> order;
  loop.postDelayed(milliseconds(30), [&] { order.push_back("30ms"); });
  loop.post([&] { order.push_back("now-a"); });
  loop.postDelayed(milliseconds(10), [&] {
    order.push_back("10ms");
    loop.post([&] { order.push_back("posted-at-10ms"); });
  });
  loop.post([&] { order.push_back("now-b"); });
  loop.advance(milliseconds(29));
  EXPECT_EQ(order, (std::vector<std::string>{"now-a", "now-b", "10ms", "posted-at-10ms"}));
  EXPECT_EQ(loop.elapsed(), milliseconds(29));
  loop.advance(milliseconds(1));
  EXPECT_EQ(order.back(), "30ms");
}

TEST(VirtualTimeLoop, TaskSeesItsOwnDueTimeAndIdleRunDoesNotMoveTime) {
  VirtualTimeLoop loop;
  TimePoint start = loop.now();
  TimePoint seen{};
  loop.postDelayed(milliseconds(250), [&] { seen = loop.now(); });
  loop.runUntilIdle();
  EXPECT_EQ(seen, TimePoint{});
  EXPECT_EQ(loop.pendingTasks(), 1u);
  loop.advance(milliseconds(1000));
  EXPECT_EQ(seen - start, milliseconds(250));
  EXPECT_EQ(loop.now() - start, milliseconds(1000));
}

TEST(VirtualTimeLoop, CancelledTaskNeverRunsAndFailingTaskGoesToHook) {
  VirtualTimeLoop loop;
  std::vector<std::string> errors;
  setUnhandledErrorHook([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      errors.push_back(ex.what());
    }
  });
  bool ran = false;
  TaskId id = loop.postDelayed(milliseconds(5), [&] { ran = true; });
  loop.post([] { throw std::runtime_error("boom"); });
  loop.cancel(id);
  loop.advance(milliseconds(10));
  setUnhandledErrorHook({});
  EXPECT_FALSE(ran);
  EXPECT_EQ(errors, std::vector<std::string>{"boom"});
}

// What a task holds may post again when the task is dropped, cancelled or with its loop (an
// abandoned coroutine is destroyed through the loop): neither may wait on the loop's own lock.
// Runs on a thread of its own, so that such a wait fails the test within its bound instead of
// holding the binary; gives how many holders were dropped.
int DropTasksThatPostWhenDropped(std::function<std::unique_ptr<EventLoop>()> makeLoop) {
  auto dropped = std::make_shared<std::promise<int>>();
  std::future<int> done = dropped->get_future();
  std::thread([dropped, makeLoop] {
    int count = 0;
    struct PostsWhenDropped {
      EventLoop* loop;
      int* count;
      ~PostsWhenDropped() {
        loop->post([] {});
        ++*count;
      }
    };
    std::unique_ptr<EventLoop> loop = makeLoop();
    auto holder = std::make_shared<PostsWhenDropped>(loop.get(), &count);
    auto cancelledHolder = std::make_shared<PostsWhenDropped>(loop.get(), &count);
    loop->postDelayed(std::chrono::seconds(5), [holder] {});
    const TaskId cancelled = loop->postDelayed(std::chrono::seconds(5), [cancelledHolder] {});
    holder.reset();
    cancelledHolder.reset();
    loop->cancel(cancelled);
    loop.reset();
    dropped->set_value(count);
  }).detach();
  // A thread that waits on the lock for good stays behind; the binary ends without it.
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "dropping the tasks did not end within 60 s";
    return -1;
  }
  return done.get();
}

TEST(VirtualTimeLoop, ATaskDroppedWithTheLoopMayPostToIt) {
  EXPECT_EQ(DropTasksThatPostWhenDropped([] { return std::make_unique<VirtualTimeLoop>(false); }), 2)
      << "both holders dropped, each posting";
}

TEST(RealEventLoop, ATaskDroppedWithTheLoopMayPostToIt) {
  EXPECT_EQ(DropTasksThatPostWhenDropped([] { return std::make_unique<RealEventLoop>(); }), 2)
      << "both holders dropped, each posting";
}

TEST(VirtualTimeLoop, IsCurrentWhileItLivesAndLinkDiesWithIt) {
  std::shared_ptr<LoopLink> link;
  {
    VirtualTimeLoop loop;
    EXPECT_EQ(EventLoop::current(), &loop);
    link = loop.link();
    EXPECT_TRUE(link->post([] {}));
  }
  EXPECT_EQ(EventLoop::current(), nullptr);
  EXPECT_FALSE(link->alive());
  EXPECT_FALSE(link->post([] {}));
}

TEST(VirtualTimeLoop, RunUntilWaitsForPostsFromOtherThreads) {
  VirtualTimeLoop loop;
  bool delivered = false;
  std::thread worker([link = loop.link(), &delivered] {
    std::this_thread::sleep_for(milliseconds(20));
    link->post([&delivered] { delivered = true; });
  });
  EXPECT_TRUE(loop.runUntil([&] { return delivered; }));
  worker.join();
}

// A driver runs the loop between the thread's other work: one run takes only the tasks that were
// due when it began. Work that keeps posting more work, or timers that fall due during a slow
// task, wait for the next run, so a run always ends.
TEST(RealEventLoop, ARunOfDueTasksTakesOnlyWhatWasDueWhenItBegan) {
  RealEventLoop loop;
  int reposts = 0;
  std::function<void()> repost = [&] {
    if (++reposts < 1000) loop.post(repost);
  };
  bool early = false;
  loop.post(repost);
  loop.post([&] {
    // A timer that falls due while this task runs belongs to the next run.
    loop.postDelayed(milliseconds(1), [&] { early = true; });
    const auto until = std::chrono::steady_clock::now() + milliseconds(5);
    while (std::chrono::steady_clock::now() < until) {
    }
  });

  const std::optional<TimePoint> next = loop.runDueTasks();
  EXPECT_EQ(reposts, 1) << "work posted by the run waits for the next run";
  EXPECT_FALSE(early);
  ASSERT_TRUE(next.has_value());
  EXPECT_LE(*next, std::chrono::steady_clock::now()) << "the reposted task is already due";

  loop.runDueTasks();
  EXPECT_EQ(reposts, 2);
  EXPECT_TRUE(early);
}

// On the real clock the loop promises that every task runs, that a delayed task runs no sooner
// than its delay, and that a task posted from a task's own delay runs after it; how a post from
// another thread falls among timers depends on the machine, so it is not asserted.
TEST(RealEventLoop, RunsPostsFromOtherThreadsAndDelayedTasksUntilQuit) {
  RealEventLoop loop;
  std::vector<int> order;
  std::atomic<int> wakes{0};
  loop.setWakeHandler([&] { ++wakes; });
  bool fromWorker = false, timersDone = false;
  auto quitWhenAllRan = [&] {
    if (fromWorker && timersDone) loop.quit();
  };
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration lateAfter{};
  loop.postDelayed(milliseconds(10), [&] {
    order.push_back(1);
    loop.postDelayed(milliseconds(20), [&] {
      order.push_back(2);
      lateAfter = std::chrono::steady_clock::now() - start;
      timersDone = true;
      quitWhenAllRan();
    });
  });
  // The worker posts while the loop waits (or before it starts): either way the post wakes it.
  std::thread worker([&] {
    loop.post([&] {
      fromWorker = true;
      quitWhenAllRan();
    });
  });
  bool stuck = false;
  loop.postDelayed(std::chrono::seconds(30), [&] {
    stuck = true;
    loop.quit();
  });
  loop.run();
  worker.join();
  ASSERT_FALSE(stuck) << "the tasks did not all run within 30 s";
  EXPECT_TRUE(fromWorker);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_GE(lateAfter, milliseconds(30));
  EXPECT_GE(wakes.load(), 4) << "every post calls the wake handler";
}

}  // namespace
}  // namespace toolkit
