#include "toolkit/async/blocking_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace toolkit {
namespace {

// A bound for waits on real threads, wide enough for a slow, loaded machine.
constexpr auto kWait = std::chrono::seconds(60);

// Jobs that hold until released, and what they did.
class Jobs {
 public:
  std::function<void()> job() {
    return [this] {
      std::unique_lock lock(mutex_);
      ++running_;
      if (running_ > mostAtOnce_) mostAtOnce_ = running_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
      --running_;
      ++finished_;
      changed_.notify_all();
    };
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool waitUntil(const std::function<bool(int running, int finished)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] { return done(running_, finished_); });
  }
  int mostAtOnce() {
    std::lock_guard lock(mutex_);
    return mostAtOnce_;
  }
  int finished() {
    std::lock_guard lock(mutex_);
    return finished_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
  int mostAtOnce_ = 0;
  int finished_ = 0;
  bool released_ = false;
};

template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(BlockingPool, MakesThreadsOnlyForWaitingJobsAndNeverMoreThanItsBound) {
  Jobs jobs;
  BlockingPool pool(3);
  EXPECT_EQ(pool.threadCount(), 0u);
  for (int i = 0; i < 10; ++i) pool.submit(jobs.job());
  ASSERT_TRUE(jobs.waitUntil([](int running, int) { return running == 3; }));
  EXPECT_EQ(pool.threadCount(), 3u);
  jobs.release();
  ASSERT_TRUE(jobs.waitUntil([](int, int finished) { return finished == 10; }));
  EXPECT_EQ(jobs.mostAtOnce(), 3);
  EXPECT_EQ(pool.threadCount(), 3u);
}

TEST(BlockingPool, ShutdownWaitsForTheRunningJobAndDropsTheWaitingOnes) {
  Jobs jobs;
  BlockingPool pool(1);
  pool.submit(jobs.job());
  auto witness = std::make_shared<int>(0);
  std::atomic<bool> waitingRan{false};
  pool.submit([witness, &waitingRan] { waitingRan = true; });
  ASSERT_TRUE(jobs.waitUntil([](int running, int) { return running == 1; }));

  bool runningEnded = false;
  std::thread stopper([&] {
    pool.shutdown();
    runningEnded = jobs.finished() == 1;
  });
  ASSERT_TRUE(eventually([&] { return pool.threadCount() == 0; }));  // the shutdown has begun
  jobs.release();
  stopper.join();
  EXPECT_TRUE(runningEnded);
  EXPECT_FALSE(waitingRan);
  EXPECT_EQ(witness.use_count(), 1) << "the dropped job is destroyed";

  // Work given later gets a thread of its own.
  std::atomic<bool> later{false};
  pool.submit([&later] { later = true; });
  EXPECT_TRUE(eventually([&] { return later.load(); }));
}

TEST(BlockingPool, ShutdownLeavesAJobThatOutlastsItsBound) {
  Jobs jobs;
  BlockingPool pool(2);
  pool.submit(jobs.job());
  ASSERT_TRUE(jobs.waitUntil([](int running, int) { return running == 1; }));
  pool.shutdown(std::chrono::milliseconds(1));  // returns though the job still holds
  EXPECT_EQ(pool.threadCount(), 0u);
  jobs.release();
  EXPECT_TRUE(jobs.waitUntil([](int, int finished) { return finished == 1; }));
}

}  // namespace
}  // namespace toolkit
