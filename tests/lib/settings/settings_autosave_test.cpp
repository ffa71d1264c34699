// SettingsAutosave on the application's timers: when a save runs, that passes never overlap, the
// re-apply and its message, failures, and a flush that outlives its screen.
#include <gtest/gtest.h>

#include <deque>

#include "lib/ui/screens/settings_screen.h"
#include "lib/ui/widgets/settings_autosave.h"
#include "tests/lib/settings/settings_harness.h"

namespace app::testing {
namespace {

using std::chrono::milliseconds;
using toolkit::Completer;
using toolkit::Future;

// A save whose passes the test answers: each call is recorded with its virtual time and waits
// for the test unless answers are given ahead.
struct ScriptedSave {
  std::vector<int64_t> startedAt;  // ms of virtual time
  // Kept oldest first, so answer() and fail() settle the passes in the order they started.
  std::deque<Completer<bool>> pending;
  std::deque<bool> ready;  // answered at once, in order
  // Has to be set before the first save runs, because each call reads this loop's clock.
  toolkit::VirtualTimeLoop* loop = nullptr;

  // The returned function holds a pointer to this object, which therefore has to outlive any
  // SettingsAutosave built from it. A call records its start first, then either uses up one answer
  // from `ready` or leaves a future open until answer() or fail() settles it.
  SettingsAutosave::Save function() {
    return [this] {
      startedAt.push_back(std::chrono::duration_cast<milliseconds>(loop->elapsed()).count());
      if (!ready.empty()) {
        const bool answer = ready.front();
        ready.pop_front();
        return Future<bool>::value(answer);
      }
      pending.emplace_back();
      return pending.back().future();
    };
  }
  // Needs a waiting pass. The completer is taken out of `pending` before it is completed, so a
  // pass started by the completion is queued without the settled one in front of it.
  void answer(bool stored) {
    Completer<bool> next = pending.front();
    pending.pop_front();
    next.complete(stored);
  }
  void fail(const std::string& what) {
    Completer<bool> next = pending.front();
    pending.pop_front();
    next.completeError(std::make_exception_ptr(std::runtime_error(what)));
  }
};

class AutosaveTest : public SettingsHarness {
 protected:
  void SetUp() override {
    start();
    // Comes before the autosave exists, so no pass can run without a clock to record.
    save.loop = &tester().loop();
    autosave = std::make_unique<SettingsAutosave>(save.function());
    // The screen's element is where messages and the re-apply find the application; the last test
    // shows what a stored change does without it.
    autosave->attach(tester().element(toolkit::find::byType<SettingsScreen>()));
  }
  int64_t now() { return std::chrono::duration_cast<milliseconds>(tester().loop().elapsed()).count(); }
  // With 0 the clock stays where it is: work already due and the results of settled futures go
  // through, and a frame is drawn.
  void advance(int ms) { tester().pump(milliseconds(ms)); }

  // Declared before `autosave`, so it is destroyed after it; the save function points into this
  // member.
  ScriptedSave save;
  std::unique_ptr<SettingsAutosave> autosave;
};

// The last schedule alone decides, whether it shortens or lengthens the wait. A choice at 1500 ms
// with a 300 ms wait saves at 1800, ahead of the 2000 the typing asked for; typing at 100 ms with
// a 2000 ms wait moves a save due at 300 to 2100.
TEST_F(AutosaveTest, WaitsForThePauseTheLastScheduleAsksFor) {
  struct Step {
    int at;     // ms after the start
    int delay;  // the schedule's wait
  };
  struct Case {
    const char* name;
    std::vector<Step> schedules;
    int savesAt;
  };
  const Case cases[] = {
      {"one choice", {{0, 300}}, 300},
      {"three choices within 300 ms", {{0, 300}, {100, 300}, {250, 300}}, 550},
      {"typing after a choice", {{0, 300}, {100, 2000}}, 2100},
      {"a choice after typing", {{0, 2000}, {1500, 300}}, 1800},
      {"keystrokes 1 s apart", {{0, 2000}, {1000, 2000}, {2000, 2000}}, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    save.startedAt.clear();
    // Answering "nothing stored" ends the pass at once, with no message or re-apply to run on into
    // the next case.
    save.ready = {false};
    const int64_t start = now();
    for (const Step& step : c.schedules) {
      // Steps are counted from the start of the case, so the clock moves by the difference: from
      // the step at 100 to the one at 250 it advances 150 ms.
      advance(int(start + step.at - now()));
      autosave->schedule(milliseconds(step.delay));
    }
    // Stops 1 ms short of the due time, so that the next single millisecond pins the save to its
    // exact moment.
    advance(int(start + c.savesAt - now()) - 1);
    EXPECT_TRUE(save.startedAt.empty()) << "saved early";
    advance(1);
    ASSERT_EQ(save.startedAt.size(), 1u);
    EXPECT_EQ(save.startedAt[0] - start, c.savesAt);
    // Longer than the longest wait in the table, 2000 ms, so a replaced timer that was still alive
    // would fire here and be counted.
    advance(3000);
    EXPECT_EQ(save.startedAt.size(), 1u) << "one save only";
  }
}

TEST_F(AutosaveTest, NothingStoredMeansNoReapplyAndNoMessage) {
  save.ready = {false};
  // Without an argument the short wait applies: the pass has started 300 ms later.
  autosave->schedule();
  advance(300);
  ASSERT_EQ(save.startedAt.size(), 1u);
  settle();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(calls("startXray"), 0);
}

TEST_F(AutosaveTest, AStoredChangeWhileDisconnectedShowsSavedAtOnce) {
  save.ready = {true};
  autosave->schedule();
  advance(300);
  // No settle() is needed: with no connection to restart, the pass, its result and the message all
  // fit into the pump that fires the timer.
  EXPECT_EQ(message(), "Settings saved");
  EXPECT_FALSE(autosave->running());
}

TEST_F(AutosaveTest, AStoredChangeReconnectsARunningConnection) {
  connect();
  // connect() has already started Xray, so the restart is counted from here.
  const int starts = calls("startXray");
  save.ready = {true};
  autosave->schedule();
  advance(300);
  settle();
  EXPECT_EQ(calls("startXray"), starts + 1) << "the connection restarts with the new settings";
  EXPECT_EQ(message(), "Settings saved");
  EXPECT_EQ(xray().connectionInfo().status, ConnectionStatus::connected);
}

TEST_F(AutosaveTest, AReconnectThatFailsSaysSavedButNotApplied) {
  connect();
  // Set after connect(), so the first start succeeds and the refusal meets the reconnect.
  plugin().answer("startXray", toolkit::EncodableValue(false));
  save.ready = {true};
  autosave->schedule();
  advance(300);
  settle();
  EXPECT_EQ(message(), "Settings saved, but the VPN could not reconnect");
}

// The re-apply runs once the change is stored: one that fails leaves the change stored, and is
// told as a reconnect that did not happen, never as a change that could not be saved.
TEST_F(AutosaveTest, AReapplyThatFailsIsToldAsStoredButNotApplied) {
  toolkit::BuildContext& screen = tester().element(toolkit::find::byType<SettingsScreen>());
  // Handed a re-apply that has already failed, without a save in front of it. The returned future
  // has to complete normally: the error ends as a message and goes no further.
  const Future<void> told =
      tellReapplied(Future<bool>::error(std::make_exception_ptr(std::runtime_error("the restart threw"))),
                    SettingsMessageHost::of(screen), AppLocalizations::of(screen));
  advance(0);
  ASSERT_TRUE(told.isCompleted());
  EXPECT_FALSE(told.hasError());
  ASSERT_EQ(message(), "Settings saved, but the VPN could not reconnect");
  EXPECT_EQ(messenger().currentSnackBar()->kind, toolkit::SnackBarKind::failure);
}

// The first pass starts at 300 ms and stays open. The later changes come due at 600 and 900 ms,
// find it running and merge into a single request, which starts the second pass as soon as the
// first is answered. The results add up: true then false still means something was stored.
TEST_F(AutosaveTest, AChangeDuringASaveRunsOneMorePassThenReappliesOnce) {
  autosave->schedule();
  advance(300);
  ASSERT_EQ(save.startedAt.size(), 1u);
  // Two more changes while the first pass waits: one more pass, not two.
  autosave->schedule();
  advance(300);
  autosave->schedule();
  advance(300);
  EXPECT_EQ(save.startedAt.size(), 1u) << "passes never overlap";
  save.answer(true);
  advance(0);
  ASSERT_EQ(save.startedAt.size(), 2u);
  EXPECT_EQ(message(), "") << "no re-apply before the last pass";
  save.answer(false);  // the earlier true still counts
  advance(0);
  EXPECT_EQ(message(), "Settings saved");
  EXPECT_EQ(save.startedAt.size(), 2u);
  EXPECT_FALSE(autosave->running());
}

TEST_F(AutosaveTest, AFailedSaveShowsOneErrorAndDropsTheRequestedPassButStaysDirty) {
  autosave->schedule();
  advance(300);
  autosave->schedule(milliseconds(2000));  // newer input arrives while the first pass waits
  // This wait runs out while the first pass is still open, so it turns into a request for another
  // pass instead of a save of its own.
  advance(2000);
  save.fail("disk full");
  advance(0);
  EXPECT_EQ(message(), "The change could not be saved. Nothing was changed.");
  EXPECT_EQ(save.startedAt.size(), 1u) << "the requested pass is dropped";
  EXPECT_FALSE(autosave->running());
  EXPECT_TRUE(autosave->dirty()) << "the newest input is not stored";

  // Leaving the screen now sends the newest input, though no wait is pending.
  save.ready = {true};
  autosave->flush();
  advance(0);
  EXPECT_EQ(save.startedAt.size(), 2u);
  EXPECT_EQ(message(), "Settings saved");
  EXPECT_FALSE(autosave->dirty());
}

TEST_F(AutosaveTest, AfterAFailureTheNextScheduleWorksAsBefore) {
  autosave->schedule();
  advance(300);
  // The failed pass must clear the running state, or the schedule below would wait behind a pass
  // that has already ended.
  save.fail("busy");
  advance(0);
  EXPECT_EQ(message(), "The change could not be saved. Nothing was changed.");
  save.ready = {true};
  autosave->schedule();
  advance(300);
  EXPECT_EQ(save.startedAt.size(), 2u);
  EXPECT_EQ(message(), "Settings saved");
}

TEST_F(AutosaveTest, FlushRunsAPendingWaitAtOnceAndNothingOtherwise) {
  // Nothing has been scheduled yet, so there is no input to send and flush() starts no pass.
  autosave->flush();
  advance(1000);
  EXPECT_TRUE(save.startedAt.empty());

  save.ready = {true};
  const int64_t scheduled = now();
  autosave->schedule(milliseconds(2000));
  advance(500);
  autosave->flush();
  advance(0);
  ASSERT_EQ(save.startedAt.size(), 1u);
  EXPECT_EQ(save.startedAt[0] - scheduled, 500);
  // The original wait would have ended 1500 ms after the flush, well inside this stretch.
  advance(3000);
  EXPECT_EQ(save.startedAt.size(), 1u) << "the flushed wait does not fire again";
}

TEST_F(AutosaveTest, APassStartedByFlushOutlivesItsOwnerAndStillReports) {
  autosave->schedule();
  autosave->flush();
  advance(0);
  ASSERT_EQ(save.startedAt.size(), 1u);
  // Destroys the autosave while its pass is open. What runs after the answer may rely only on
  // state the pass keeps alive itself; the scripted save belongs to the fixture and is still
  // there.
  autosave.reset();  // the screen has gone
  save.answer(true);
  advance(0);
  EXPECT_EQ(message(), "Settings saved");
}

TEST_F(AutosaveTest, ANewMessageReplacesTheOneShowing) {
  messenger().showSnackBar({.content = toolkit::Text("Earlier")});
  // With two messages put up beforehand, the save's message has to displace the one showing and
  // also come ahead of the other.
  messenger().showSnackBar({.content = toolkit::Text("Waiting")});
  save.ready = {true};
  autosave->schedule();
  advance(300);
  EXPECT_EQ(message(), "Settings saved");
}

TEST_F(AutosaveTest, AStoredChangeWithoutAttachIsAFailureWithNoMessage) {
  // Shares the scripted save with the fixture's autosave, which stays idle, so the one recorded
  // start belongs to this object.
  SettingsAutosave unattached(save.function());
  save.ready = {true};
  unattached.schedule();
  advance(300);
  EXPECT_EQ(save.startedAt.size(), 1u);
  EXPECT_EQ(message(), "");
  // The save answered true, yet the change still counts as unsaved because the step after it had
  // no screen to work with.
  EXPECT_TRUE(unattached.dirty());
}

}  // namespace
}  // namespace app::testing
