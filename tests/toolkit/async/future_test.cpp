/*
 * Exercises futures, their completers and the coroutines that await them, on a virtual-time loop
 * that the tests move by hand. A completer or an elapsed delay ends some work, a turn of the loop
 * resumes the coroutine waiting for it, and the test reads the outcome with get(), so
 * runUntilIdle() or advance() has to come between the two. Awaiting a future that is already
 * complete needs no turn. The tests with a GuardedWaits owner add a second way for a wait to end:
 * the owner goes, and the waiting coroutine is destroyed instead of resumed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/async/future.h"
#include "toolkit/async/guarded_waits.h"
#include "toolkit/async/virtual_time_loop.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

class FutureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setUnhandledErrorHook([this](std::exception_ptr e) {
      try {
        // Rethrowing is how the message is read out of an exception_ptr.
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        unhandled.push_back(ex.what());
      }
    });
  }
  // The hook captures this, so it is removed while the fixture and its vectors still exist.
  void TearDown() override { setUnhandledErrorHook({}); }

  VirtualTimeLoop loop;
  std::vector<std::string> unhandled;
  std::vector<std::string> trace;
};

// The frame keeps trace as a reference, so the caller's vector must outlive the coroutine; input
// and plus are copied into the frame.
Future<int> addLater(std::vector<std::string>& trace, Future<int> input, int plus) {
  trace.push_back("start");
  int v = co_await input;
  trace.push_back("resumed");
  co_return v + plus;
}

TEST_F(FutureTest, StartsEagerlyAndResumesThroughTheLoop) {
  Completer<int> source;
  Future<int> result = addLater(trace, source.future(), 1);
  EXPECT_EQ(trace, std::vector<std::string>{"start"});
  source.complete(41);
  EXPECT_EQ(trace.size(), 1u) << "resumption must not run inside complete()";
  // The resumption is only queued so far. The loop's turn runs it, and 41 + 1 gives the 42 read
  // below.
  EXPECT_FALSE(result.isCompleted());
  loop.runUntilIdle();
  EXPECT_EQ(trace.back(), "resumed");
  EXPECT_EQ(result.get(), 42);
}

TEST_F(FutureTest, CompletedFutureIsTakenWithoutWaiting) {
  Future<int> result = addLater(trace, Future<int>::value(1), 2);
  // No turn of the loop has happened: the await went straight on and co_return ran inside the
  // call, giving 1 + 2 = 3.
  EXPECT_TRUE(result.isCompleted());
  EXPECT_EQ(result.get(), 3);
}

Future<void> failAfter(Duration d) {
  co_await delay(d);
  // Thrown inside a coroutine, this is stored in the returned future and reaches whoever awaits
  // it, not the caller of failAfter.
  throw std::runtime_error("failed");
}

Future<std::string> catchIt(Future<void> work) {
  try {
    // The await rethrows the stored error at this point, so an ordinary catch handles it.
    co_await work;
  } catch (const std::runtime_error& e) {
    co_return std::string("caught ") + e.what();
  }
  co_return "no error";
}

TEST_F(FutureTest, ErrorsTravelAsExceptionsThroughVoidFutures) {
  auto result = catchIt(failAfter(milliseconds(100)));
  loop.advance(milliseconds(99));
  EXPECT_FALSE(result.isCompleted());
  // The last of the 100 ms fires the delay, and the same advance also runs the resumptions that
  // follow from it, first failAfter and then catchIt.
  loop.advance(milliseconds(1));
  EXPECT_EQ(result.get(), "caught failed");
  EXPECT_THROW(Future<int>::error(std::make_exception_ptr(std::runtime_error("x"))).get(), std::runtime_error);
  // Reading a future that is still pending throws; it does not block.
  EXPECT_THROW(Completer<int>().future().get(), std::logic_error);
}

TEST_F(FutureTest, CompleterCompletesOnce) {
  Completer<void> c;
  EXPECT_FALSE(c.isCompleted());
  c.complete();
  EXPECT_TRUE(c.isCompleted());
  EXPECT_THROW(c.complete(), std::logic_error);
  EXPECT_THROW(c.completeError(std::make_exception_ptr(std::runtime_error("late"))), std::logic_error);
}

Future<std::string> slowWork(std::vector<std::string>& trace, Duration d) {
  co_await delay(d);
  trace.push_back("work done");
  co_return "value";
}

Future<std::string> waitAtMost(Future<std::string> work, Duration limit) {
  try {
    // The time-out surfaces as an exception of this await. Other errors of the work are not caught
    // here and pass into the returned future.
    co_return co_await withTimeout(std::move(work), limit);
  } catch (const TimeoutException&) {
    co_return "timeout";
  }
}

TEST_F(FutureTest, TimeOutGivesUpWhileTheWorkRunsOn) {
  auto work = slowWork(trace, milliseconds(8000));
  // work is copied, so the test keeps its own handle and can read the value at 8000 ms, 3000 ms
  // after the wait gave up.
  auto waited = waitAtMost(work, milliseconds(5000));
  loop.advance(milliseconds(5000));
  EXPECT_EQ(waited.get(), "timeout");
  EXPECT_TRUE(trace.empty());
  loop.advance(milliseconds(3000));
  EXPECT_EQ(trace, std::vector<std::string>{"work done"});
  EXPECT_EQ(work.get(), "value");

  auto quick = waitAtMost(slowWork(trace, milliseconds(10)), milliseconds(5000));
  // At 10 ms the limit has 4990 ms left, so a timer still set would show up as a pending task.
  loop.advance(milliseconds(10));
  EXPECT_EQ(quick.get(), "value");
  EXPECT_EQ(loop.pendingTasks(), 0u) << "the time-out timer is cancelled once the work is done";
}

TEST_F(FutureTest, WaitAllKeepsOrderAndReportsFirstErrorAfterAllFinish) {
  Completer<int> a, b, c;
  auto all = waitAll(std::vector<Future<int>>{a.future(), b.future(), c.future()});
  // Completed in the order c, a, b, yet the results come out as 1, 2, 3, the order of the input
  // list.
  c.complete(3);
  a.complete(1);
  loop.runUntilIdle();
  EXPECT_FALSE(all.isCompleted());
  b.complete(2);
  loop.runUntilIdle();
  EXPECT_EQ(all.get(), (std::vector<int>{1, 2, 3}));

  Completer<void> x, y;
  auto failed = waitAll(std::vector<Future<void>>{x.future(), y.future()});
  y.completeError(std::make_exception_ptr(std::runtime_error("second")));
  loop.runUntilIdle();
  // One error is already known, but the combined future stays open until x has finished too.
  EXPECT_FALSE(failed.isCompleted());
  x.complete();
  loop.runUntilIdle();
  EXPECT_THROW(failed.get(), std::runtime_error);

  // With nothing to wait for, the result is complete at once, without a turn of the loop.
  EXPECT_TRUE(waitAll(std::vector<Future<int>>{}).isCompleted());
}

TEST_F(FutureTest, UnawaitedFailureReachesTheHook) {
  unawaited(failAfter(milliseconds(1)));
  unawaited(slowWork(trace, milliseconds(1)));
  loop.advance(milliseconds(1));
  // The second unawaited future succeeded and so adds nothing here.
  EXPECT_EQ(unhandled, std::vector<std::string>{"failed"});
}

Future<int> awaitAbandoned(Future<int> f, std::shared_ptr<int> witness, bool& resumed) {
  // Together with the parameter this makes two references per frame, so the use count of witness
  // tells how many frames are alive.
  auto keep = witness;
  int v = co_await f;
  resumed = true;
  co_return v;
}

TEST_F(FutureTest, GuardedWaitsFreeTheCoroutinesOfAGoneOwnerEvenWhenTheWorkNeverEnds) {
  auto witness = std::make_shared<int>(0);
  bool resumed = false;
  Completer<int> never;
  Completer<int> later;
  Future<int> hung, answeredLate;
  {
    GuardedWaits owner;
    hung = awaitAbandoned(owner.guard(never.future()), witness, resumed);
    answeredLate = awaitAbandoned(owner.guard(later.future()), witness, resumed);
    // One reference here plus two in each of the two suspended frames: 1 + 2 * 2 = 5.
    EXPECT_EQ(witness.use_count(), 5);
  }
  loop.runUntilIdle();
  EXPECT_EQ(witness.use_count(), 1) << "both frames are destroyed, releasing their locals";
  // An answer arriving after the owner's end must find no coroutine to resume.
  later.complete(3);
  loop.runUntilIdle();
  EXPECT_FALSE(resumed);
  EXPECT_THROW(hung.get(), CancelledException);
  EXPECT_THROW(answeredLate.get(), CancelledException);
}

TEST_F(FutureTest, GuardedWaitsPassResultsOnWhileTheOwnerLivesAndAbandonAfterItsEnd) {
  auto witness = std::make_shared<int>(0);
  bool resumed = false;
  GuardedWaits owner;
  Completer<int> source;
  auto kept = awaitAbandoned(owner.guard(source.future()), witness, resumed);
  source.complete(7);
  loop.runUntilIdle();
  EXPECT_TRUE(resumed);
  EXPECT_EQ(kept.get(), 7);

  // Errors pass through a living owner just as values do.
  auto failed = owner.guard(Future<int>::error(std::make_exception_ptr(std::runtime_error("broken"))));
  loop.runUntilIdle();
  EXPECT_THROW(failed.get(), std::runtime_error);

  owner.end();
  EXPECT_TRUE(owner.ended());
  // After end() even a future that already has its value is handed back abandoned.
  auto afterEnd = owner.guard(Future<int>::value(1));
  EXPECT_TRUE(afterEnd.isAbandoned());
}

TEST_F(FutureTest, GuardedWaitsOfPendingWorkPassAnAnswerAlreadyThereOnAtOnce) {
  auto witness = std::make_shared<int>(0);
  bool resumed = false;
  GuardedWaits owner;
  // The value is there, so the coroutine runs to its end inside this call.
  auto answered = awaitAbandoned(owner.guardPending(Future<int>::value(4)), witness, resumed);
  EXPECT_TRUE(resumed) << "no turn of the loop";
  EXPECT_EQ(answered.get(), 4);

  // The first coroutine set the flag; it is cleared to watch the second one alone.
  resumed = false;
  Completer<int> later;
  auto pending = awaitAbandoned(owner.guardPending(later.future()), witness, resumed);
  owner.end();
  later.complete(5);
  loop.runUntilIdle();
  EXPECT_FALSE(resumed);
  EXPECT_THROW(pending.get(), CancelledException);
  EXPECT_TRUE(owner.guardPending(Future<int>::value(6)).isAbandoned());
}

}  // namespace
}  // namespace toolkit
