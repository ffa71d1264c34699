/*
 * Checks a queue that runs callables one at a time, starting each when the future of the one
 * before has ended by value, error or abandonment. run() returns a future for the result straight
 * away, while completers hold the works back and turns of the loop let the queue move on. Other
 * tests destroy the queue while works run or wait: the coroutines awaiting it are then destroyed
 * on the loop, and their futures report cancellation or abandonment.
 */
#include "toolkit/async/sequenced_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/async/virtual_time_loop.h"

namespace toolkit {
namespace {

// Counts the destruction of the coroutine frame that holds it.
struct FrameWitness {
  // Points to a counter outside the frame, since the count is read after the frame is gone.
  int* destroyed;
  ~FrameWitness() { ++*destroyed; }
};

// An owner whose coroutines wait in its queue and touch it after the wait.
struct Owner {
  SequencedQueue queue;
  std::vector<std::string> shown;

  // The frame holds a plain this pointer, which does not keep the Owner alive; source and the two
  // pointers are copied into it.
  Future<void> show(Future<std::string> source, int* framesDestroyed, bool* called) {
    // As a local of the coroutine it is destroyed with the frame, whether the body finished or was
    // still suspended at the await.
    FrameWitness witness{framesDestroyed};
    auto work = [source, called] {  // named: see the compiler caution in future.h
      *called = true;
      return source;
    };
    std::string text = co_await queue.run(work);
    shown.push_back(text);  // must never run once the owner is gone
  }
};

class SequencedQueueTest : public ::testing::Test {
 protected:
  VirtualTimeLoop loop;
};

TEST_F(SequencedQueueTest, RunsWorkOneAtATimeInTheOrderGivenPastFailures) {
  SequencedQueue queue;
  std::vector<std::string> started;
  Completer<int> first, second, third;
  auto start = [&](std::string name, Completer<int> gate) {
    // gate is a copy that shares its state with the test's completer, so completing first ends the
    // future this work returned.
    return [&started, name, gate] {
      started.push_back(name);
      return gate.future();
    };
  };
  auto a = start("a", first);
  auto b = start("b", second);
  auto c = start("c", third);
  // This is no coroutine: the exception leaves the call itself, and the queue has to turn it into
  // the error of rt.
  auto throwing = [&started]() -> Future<int> {
    started.push_back("throws");
    throw std::runtime_error("at once");
  };
  Future<int> ra = queue.run(a);
  Future<int> rb = queue.run(b);
  Future<int> rt = queue.run(throwing);
  Future<int> rc = queue.run(c);
  EXPECT_FALSE(queue.idle());
  loop.runUntilIdle();
  EXPECT_EQ(started, std::vector<std::string>{"a"});

  first.complete(1);
  loop.runUntilIdle();
  EXPECT_EQ(ra.get(), 1);
  EXPECT_EQ(started, (std::vector<std::string>{"a", "b"}));

  second.completeError(std::make_exception_ptr(std::runtime_error("b failed")));
  // A single run goes through several steps: b fails, throwing starts and fails at once, then c
  // starts and waits for third.
  loop.runUntilIdle();
  EXPECT_THROW(rb.get(), std::runtime_error);
  EXPECT_THROW(rt.get(), std::runtime_error);
  EXPECT_EQ(started, (std::vector<std::string>{"a", "b", "throws", "c"}));
  EXPECT_FALSE(rc.isCompleted());

  third.complete(3);
  loop.runUntilIdle();
  EXPECT_EQ(rc.get(), 3);
  EXPECT_TRUE(queue.idle());
}

TEST_F(SequencedQueueTest, AnAbandonedWorkAbandonsItsCallerAndLetsTheNextStart) {
  SequencedQueue queue;
  Completer<int> gone;
  auto abandoned = [gone] { return gone.future(); };
  auto next = [] { return Future<int>::value(2); };
  Future<int> first = queue.run(abandoned);
  Future<int> second = queue.run(next);
  // The work ends with neither value nor error, and the queue must still go on to next.
  gone.abandon();
  loop.runUntilIdle();
  EXPECT_TRUE(first.isAbandoned());
  EXPECT_EQ(second.get(), 2);
}

TEST_F(SequencedQueueTest, AQueuedCoroutineLambdaKeepsItsCapturesUntilItEnds) {
  SequencedQueue queue;
  Completer<void> ahead, inside;
  auto blocker = [ahead] { return ahead.future(); };
  Future<void> first = queue.run(blocker);
  Future<std::string> greeting;
  {
    std::string name = "world";
    // A coroutine lambda reads its captures through the lambda object, after every wait.
    auto greet = [name, wait = inside.future()]() -> Future<std::string> {
      co_await wait;
      co_return "hello " + name;
    };
    // The lambda is moved into the queue because greet and name end with this block, before the
    // work has started.
    greeting = queue.run(std::move(greet));
  }
  // This lets greet start and reach its wait; completing inside resumes it, and only then is name
  // read.
  ahead.complete();
  loop.runUntilIdle();
  inside.complete();
  loop.runUntilIdle();
  EXPECT_EQ(greeting.get(), "hello world");
}

TEST_F(SequencedQueueTest, ACoroutineAwaitingAGoneQueueIsNotResumed) {
  int framesDestroyed = 0;
  bool firstCalled = false, secondCalled = false;
  Completer<std::string> running, waiting;
  auto owner = std::make_unique<Owner>();
  Future<void> first = owner->show(running.future(), &framesDestroyed, &firstCalled);
  Future<void> second = owner->show(waiting.future(), &framesDestroyed, &secondCalled);
  // An idle queue starts the work inside run(), without a turn of the loop.
  EXPECT_TRUE(firstCalled);
  EXPECT_FALSE(secondCalled);

  owner.reset();  // one coroutine's work runs, the other's waits
  EXPECT_EQ(framesDestroyed, 0) << "frames go on the loop, not inside the queue's destructor";
  loop.runUntilIdle();
  EXPECT_EQ(framesDestroyed, 2);
  EXPECT_THROW(first.get(), CancelledException);
  EXPECT_THROW(second.get(), CancelledException);

  // Neither answer may resume or destroy a frame again, so the count stays at 2.
  running.complete("late");  // the running work answers after its queue is gone
  waiting.complete("never asked");
  loop.runUntilIdle();
  EXPECT_EQ(framesDestroyed, 2);
  EXPECT_FALSE(secondCalled);
}

TEST_F(SequencedQueueTest, AWorkMayDestroyItsQueueWhenItStarts) {
  auto queue = std::make_unique<SequencedQueue>();
  Completer<int> ahead;
  auto blocker = [ahead] { return ahead.future(); };
  auto destroying = [&queue] {
    // The queue is destroyed while it is still calling this work, so it must not touch its own
    // members after the call returns.
    queue.reset();
    return Future<int>::value(1);
  };
  auto never = [] { return Future<int>::value(2); };
  Future<int> first = queue->run(blocker);
  Future<int> second = queue->run(destroying);
  Future<int> third = queue->run(never);
  ahead.complete(0);
  loop.runUntilIdle();
  EXPECT_EQ(queue, nullptr);
  EXPECT_EQ(first.get(), 0);
  // The work did return 1, but the queue that would have passed it on is gone.
  EXPECT_TRUE(second.isAbandoned());
  EXPECT_TRUE(third.isAbandoned());
}

}  // namespace
}  // namespace toolkit
