#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "toolkit/async/blocking.h"
#include "toolkit/async/virtual_time_loop.h"

namespace toolkit {
namespace {

struct Screen {
  Lifetime lifetime;
  std::string shown;
  std::thread::id resumedOn;

  Future<void> load(std::shared_ptr<std::atomic<bool>> release) {
    auto work = [release] {  // named: see the compiler caution in future.h
      while (!*release) std::this_thread::yield();
      return std::string("loaded");
    };
    std::string text = co_await runBlocking(work, lifetime.token());
    shown = text;  // touches the owner: must never run once it is gone
    resumedOn = std::this_thread::get_id();
  }
};

TEST(RunBlocking, ResumesOnTheLoopThreadWithValueOrError) {
  VirtualTimeLoop loop;
  auto release = std::make_shared<std::atomic<bool>>(true);
  Screen screen;
  auto done = screen.load(release);
  ASSERT_TRUE(loop.runUntil([&] { return done.isCompleted(); }));
  done.get();
  EXPECT_EQ(screen.shown, "loaded");
  EXPECT_EQ(screen.resumedOn, std::this_thread::get_id());

  auto failing = runBlocking([]() -> int { throw std::runtime_error("disk"); });
  ASSERT_TRUE(loop.runUntil([&] { return failing.isCompleted(); }));
  EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(RunBlocking, GoneOwnerIsNotResumed) {
  VirtualTimeLoop loop;
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto screen = std::make_unique<Screen>();
  auto done = screen->load(release);
  screen.reset();  // the owner goes while the work is still running
  *release = true;
  ASSERT_TRUE(loop.runUntil([&] { return done.isCompleted(); }));
  EXPECT_THROW(done.get(), CancelledException);
}

TEST(RunBlocking, GoneLoopDropsTheResult) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  // Held by the work alone: it goes once the pool thread has handed the result on and let the
  // job go.
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> job = held;
  Future<int> result;
  {
    VirtualTimeLoop loop;
    result = runBlocking([release, held = std::move(held)] {
      while (!*release) std::this_thread::yield();
      return 1;
    });
  }
  *release = true;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!job.expired() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  ASSERT_TRUE(job.expired()) << "the work did not end within 30 s";
  EXPECT_FALSE(result.isCompleted());
}

}  // namespace
}  // namespace toolkit
