/*
 * Drives a BlockingPool on real threads, using jobs that stop at known points so that each test
 * can look at the pool in between. A job reports its state under a mutex and condition variable;
 * the test waits for that state, submits more work or shuts the pool down, then releases the job.
 * A shutdown that has to wait for a held job runs on a second thread, which leaves the test thread
 * free to release it.
 */
#include "toolkit/async/blocking_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace toolkit {
namespace {

// A bound for waits on real threads, wide enough for a slow, loaded machine.
constexpr auto kWait = std::chrono::seconds(60);

// Jobs that hold until released, and what they did.
class Jobs {
 public:
  // The job keeps a pointer to this object, which must therefore outlive it. Waiting gives up
  // mutex_, so several held jobs can count themselves in running_ together. released_ is never
  // cleared: jobs that start after release() pass straight through.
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
  // `done` runs with mutex_ held, so both counts belong to one moment; it must not call finished()
  // or mostAtOnce(), which lock the same mutex. Gives false if kWait passes first.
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

// Polls, for states that notify no condition variable, such as the pool's thread count.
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
  // A high-water mark, so a fourth job running even briefly would show here; 10 jobs on 3 threads
  // leave 7 queued until the release.
  EXPECT_EQ(jobs.mostAtOnce(), 3);
  EXPECT_EQ(pool.threadCount(), 3u);
}

// A job that waits until the pool's stop is raised, and whether it saw it.
struct StopWatcher {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool stopped = false;

  std::function<void(std::stop_token)> job() {
    return [this](std::stop_token stop) {
      std::unique_lock lock(mutex);
      started = true;
      changed.notify_all();
      // A stop request does not notify `changed` by itself. The callback takes the mutex so that
      // its notice cannot fall between the waiter's check and its sleep.
      std::stop_callback wake(stop, [this] {
        std::lock_guard inner(mutex);
        changed.notify_all();
      });
      changed.wait_for(lock, kWait, [&] { return stop.stop_requested(); });
      stopped = stop.stop_requested();
    };
  }
  bool waitUntilStarted() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kWait, [&] { return started; });
  }
};

TEST(BlockingPool, ShutdownWaitsForTheRunningJobAndRunsTheWaitingOnes) {
  Jobs jobs;
  BlockingPool pool(1);
  pool.submit(jobs.job());
  // The queued closure holds a second reference, so a count back at 1 shows that the closure was
  // destroyed, not merely run.
  auto witness = std::make_shared<int>(0);
  std::atomic<bool> waitingRan{false};
  pool.submit([witness, &waitingRan] { waitingRan = true; });
  ASSERT_TRUE(jobs.waitUntil([](int running, int) { return running == 1; }));

  bool runningEnded = false;
  bool waitingEnded = false;
  std::thread stopper([&] {
    pool.shutdown();
    runningEnded = jobs.finished() == 1;
    waitingEnded = waitingRan;
  });
  // The count drops to 0 while the held job still occupies its thread. Releasing earlier could let
  // the job end before the shutdown, which would then have nothing to wait for.
  ASSERT_TRUE(eventually([&] { return pool.threadCount() == 0; }));  // the shutdown has begun
  jobs.release();
  stopper.join();
  EXPECT_TRUE(runningEnded);
  EXPECT_TRUE(waitingEnded) << "a job handed in before the shutdown is not lost";
  EXPECT_EQ(witness.use_count(), 1) << "the job is destroyed once it has run";

  // Work given later gets a thread of its own.
  std::atomic<bool> later{false};
  pool.submit([&later] { later = true; });
  EXPECT_TRUE(eventually([&] { return later.load(); }));
}

TEST(BlockingPool, ShutdownStopsTheJobsThatTakeAStopAndStillWaitsForTheOthers) {
  constexpr auto kNeverReached = std::chrono::hours(24);
  Jobs mustFinish;
  StopWatcher running;
  BlockingPool pool(2);
  pool.submit(running.job());
  pool.submit(mustFinish.job());
  ASSERT_TRUE(running.waitUntilStarted());
  ASSERT_TRUE(mustFinish.waitUntil([](int busy, int) { return busy == 1; }));
  std::atomic<bool> queuedSawTheStop{false};
  // Both threads are occupied, so this job can start only once the stop has freed the watcher's
  // thread, and it finds the stop already raised.
  pool.submit([&queuedSawTheStop](std::stop_token stop) { queuedSawTheStop = stop.stop_requested(); });

  std::atomic<bool> returned{false};
  bool mustFinishEnded = false;
  std::thread stopper([&] {
    pool.shutdown(kNeverReached);
    mustFinishEnded = mustFinish.finished() == 1;
    returned = true;
  });
  // The stop ended the watching job and let the queued one run; the shutdown still waits.
  ASSERT_TRUE(eventually([&] { return queuedSawTheStop.load(); }));
  {
    std::lock_guard lock(running.mutex);
    EXPECT_TRUE(running.stopped);
  }
  EXPECT_FALSE(returned) << "the shutdown left work that cannot give up";
  mustFinish.release();
  ASSERT_TRUE(eventually([&] { return returned.load(); })) << "the shutdown waited for its bound";
  stopper.join();
  EXPECT_TRUE(mustFinishEnded);
}

TEST(BlockingPool, ShutdownLeavesAJobThatOutlastsItsBound) {
  Jobs jobs;
  BlockingPool pool(2);
  pool.submit(jobs.job());
  ASSERT_TRUE(jobs.waitUntil([](int running, int) { return running == 1; }));
  pool.shutdown(std::chrono::milliseconds(1));  // returns though the job still holds
  EXPECT_EQ(pool.threadCount(), 0u);
  jobs.release();
  // The job left behind still uses `jobs`, so the test waits for it to finish before that object
  // goes out of scope.
  EXPECT_TRUE(jobs.waitUntil([](int, int finished) { return finished == 1; }));
}

}  // namespace
}  // namespace toolkit
