/*
 * Shows that a coroutine suspended in a widget's state is released when the state goes away, and
 * resumes normally while it is mounted. The widget and the coroutine frame share a witness object,
 * so a weak pointer to it expires only once both are gone. A counter owned by the test records
 * resumptions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

struct Witness {};

// Waits on `work` from initState, holding `witness` in its frame; counts resumptions.
class Waiter : public StatefulWidget {
 public:
  Waiter(Future<int> work, std::shared_ptr<Witness> witness, int* resumed)
      : work(std::move(work)), witness(std::move(witness)), resumed(resumed) {}
  std::unique_ptr<StateBase> createState() const override;
  Future<int> work;
  std::shared_ptr<Witness> witness;
  int* resumed;
};

class WaiterState : public State<Waiter> {
 public:
  void initState() override { unawaited(wait(widget().witness)); }
  WidgetRef build(BuildContext&) override { return Text(label_); }

 private:
  // Taking the pointer by value puts a copy in the coroutine frame, which keeps the witness alive
  // for as long as the wait is suspended.
  Future<void> wait(std::shared_ptr<Witness> held) {
    const int value = co_await whileMounted(widget().work);
    // Reached only if the state is still mounted, which reading the widget and calling setState
    // both rely on.
    ++*widget().resumed;
    setState([&] { label_ = "got " + std::to_string(value) + (held ? "" : "?"); });
  }
  std::string label_ = "waiting";
};

std::unique_ptr<StateBase> Waiter::createState() const { return std::make_unique<WaiterState>(); }

TEST(StateWaits, AGoneStateReleasesWhatItsWaitsHoldEvenWhenTheWorkNeverEnds) {
  WidgetTester tester;
  Completer<int> never;
  Completer<int> late;
  int resumed = 0;
  auto neverHeld = std::make_shared<Witness>();
  auto lateHeld = std::make_shared<Witness>();
  std::weak_ptr<Witness> neverWatch = neverHeld, lateWatch = lateHeld;
  // Moving the pointers in leaves the test with weak ones only, so its own references can't keep a
  // witness alive.
  tester.pumpWidget(Column({Waiter(never.future(), std::move(neverHeld), &resumed),
                            Waiter(late.future(), std::move(lateHeld), &resumed)}));
  ASSERT_FALSE(neverWatch.expired());

  tester.pumpWidget(Text("gone"));
  tester.pumpAndSettle();
  EXPECT_TRUE(neverWatch.expired()) << "the wait on work that never ends is released with its state";
  EXPECT_TRUE(lateWatch.expired());

  // The work ends after its waiter is gone; a surviving continuation would raise the counter to 1.
  late.complete(5);
  tester.pumpAndSettle();
  EXPECT_EQ(resumed, 0) << "no continuation runs on a gone state";
}

TEST(StateWaits, AMountedStateResumesWithTheAnswer) {
  WidgetTester tester;
  Completer<int> work;
  int resumed = 0;
  tester.pumpWidget(Waiter(work.future(), std::make_shared<Witness>(), &resumed));
  work.complete(7);
  tester.pumpAndSettle();
  EXPECT_EQ(resumed, 1);
  EXPECT_TRUE(tester.any(find::text("got 7")));
}

}  // namespace
}  // namespace toolkit
