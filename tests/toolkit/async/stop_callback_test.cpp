// Work that gives up at the program's end leaves its std::stop_callback while the stop may still be
// running that callback on another thread (a closed socket wakes its reader before the closing
// call has returned). The callback's destructor then waits for the callback to end, and that wait
// must end: the blocking pool's shutdown waits for the work, and the program's end for the pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace toolkit {
namespace {

using namespace std::chrono_literals;

// A bound for waits on real threads, wide enough for a slow, loaded machine.
constexpr auto kWait = 30s;

void busyFor(std::chrono::microseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
  }
}

// Owners of stop callbacks on threads of their own, each going on once its callback has started
// and leaving it (its destructor) while the stop still runs it.
class Owners {
 public:
  explicit Owners(std::size_t count) : state_(std::make_shared<State>(count)) {
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([state = state_, i] { state->own(i); });
  }
  ~Owners() {
    const bool allLeft = left() == threads_.size();
    for (std::thread& thread : threads_) {
      // A thread stuck in a callback's destructor cannot be joined (the test has failed): it keeps
      // the state it uses.
      if (allLeft) thread.join();
      else thread.detach();
    }
  }

  bool waitUntilRegistered() { return state_->waitFor([&] { return state_->registered == threads_.size(); }); }
  bool waitUntilLeft() { return state_->waitFor([&] { return state_->left == threads_.size(); }); }
  std::size_t left() {
    std::lock_guard lock(state_->mutex);
    return state_->left;
  }
  void requestStop() { state_->stop.request_stop(); }

 private:
  struct State {
    explicit State(std::size_t count) : started(count, false) {}
    void own(std::size_t i) {
      {
        std::stop_callback callback(stop.get_token(), [this, i] {
          signal([&] { started[i] = true; });
          busyFor(std::chrono::microseconds(50 + 150 * i));  // still running after its owner went on
        });
        signal([&] { ++registered; });
        waitFor([&] { return bool(started[i]); });
      }
      signal([&] { ++left; });
    }
    template <class Change>
    void signal(Change change) {
      std::lock_guard lock(mutex);
      change();
      changed.notify_all();
    }
    template <class Done>
    bool waitFor(Done done) {
      std::unique_lock lock(mutex);
      return changed.wait_for(lock, kWait, done);
    }

    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> started;
    std::size_t registered = 0;
    std::size_t left = 0;
  };

  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
};

TEST(StopCallback, ItsOwnerLeavesItWhileTheStopStillRunsIt) {
  constexpr int kRounds = 200;
  constexpr std::size_t kOwners = 4;
  for (int round = 0; round < kRounds; ++round) {
    Owners owners(kOwners);
    ASSERT_TRUE(owners.waitUntilRegistered()) << "round " << round << ": the callbacks were not registered";
    owners.requestStop();  // runs the callbacks here, one after another
    ASSERT_TRUE(owners.waitUntilLeft()) << "round " << round << ": " << kOwners - owners.left() << " of " << kOwners
                                        << " owners still wait in a stop callback's destructor for a callback that ended";
  }
}

}  // namespace
}  // namespace toolkit
