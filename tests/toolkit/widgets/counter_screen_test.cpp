/*
 * Runs a small stateful screen and the text fields under a tester whose pumps move time forward.
 * Entries holds the shared list: the screen watches it, and both the Add button and the field
 * write to it, so each addition comes back as a rebuild. The screen also owns a periodic timer and
 * starts a delayed lookup, and the tests check that both stop mattering once it is removed. The
 * remaining tests cover caret editing, Enter in single-line and multi-line fields, and the order
 * of back handlers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/async/timer.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/provider.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

// A screen in the application's style: shared state from a provider, a list, a ticking timer,
// a field that adds entries, work that resumes only while the screen is shown.
class Entries : public ChangeNotifier {
 public:
  std::vector<std::string> items;
  // The item is stored before listeners are told, so a rebuild they cause already finds it.
  void add(std::string item) {
    items.push_back(std::move(item));
    notifyListeners();
  }
  // At 2000 ms the lookup ends within the first test's 6000 ms pump, but after the second test has
  // removed the screen at 500 ms.
  Future<std::string> slowLookup() {
    co_await delay(milliseconds(2000));
    co_return "looked up";
  }
};

class EntriesScreen : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};

class EntriesScreenState : public State<EntriesScreen> {
 public:
  // The timer callback changes the count inside setState, which is what gets the new number on
  // screen. The lookup starts only after a frame, when the screen has been built.
  void initState() override {
    ticker_ = Timer::periodic(milliseconds(3000), [this] { setState([this] { ++ticks_; }); });
    WidgetsBinding::instance().addPostFrameCallback([this](Duration) { unawaited(lookup()); });
  }
  // The callback holds `this`, so a timer left running would call into a destroyed state.
  void dispose() override { ticker_.cancel(); }

  Future<void> lookup() {
    // whileMounted drops the rest of this coroutine if the screen goes away during the wait, so
    // setState is not reached on a state that is gone.
    std::string result = co_await whileMounted(context().read<Entries>().slowLookup());
    setState([&] { status_ = result; });
  }

  WidgetRef build(BuildContext& context) override {
    // Watching makes each add() rebuild the screen; event handlers use read instead, which needs
    // no subscription. The reference is to the object lent to the provider, so onTap may keep it
    // after build() returns.
    Entries& entries = context.watch<Entries>();
    Widgets rows;
    for (const auto& item : entries.items) rows.push_back(Text(item));
    return Column({Text("ticks " + std::to_string(ticks_)), Text(status_),
                   EditableText({.controller = &field_, .onSubmitted = [this](const std::string& text) {
                                   // `this->` is needed because plain `context` names build()'s
                                   // parameter, which the lambda does not capture. add() takes its
                                   // own copy of the text before the field is cleared.
                                   this->context().read<Entries>().add(text);
                                   field_.clear();
                                 }, .key = Key("field")}),
                   GestureDetector({.onTap = [&entries] { entries.add("tapped"); },
                                    .child = Semantics({.label = "add", .enabled = true, .button = true,
                                                        .child = Text("Add")})}),
                   Expanded(ListView(rows))});
  }

 private:
  Timer ticker_;
  int ticks_ = 0;
  std::string status_ = "waiting";
  // Kept in the state, not made in build(), so typed text survives the rebuilds that ticks and new
  // entries cause.
  TextEditingController field_;
};

// Defined down here because make_unique needs the complete state class.
std::unique_ptr<StateBase> EntriesScreen::createState() const { return std::make_unique<EntriesScreenState>(); }

TEST(CounterScreen, DrivenThroughTheTester) {
  Entries entries;  // outlives the tree that borrows it
  WidgetTester tester;
  tester.pumpWidget(Provider<Entries>::value(entries, EntriesScreen()));
  EXPECT_EQ(tester.textOf(find::textContaining("ticks")), "ticks 0");
  // Ticks fall at 3000 and 6000 ms, the end included, which gives 2; the lookup finishes at 2000
  // ms.
  tester.pump(milliseconds(6000));
  EXPECT_TRUE(tester.any(find::text("ticks 2")));
  EXPECT_TRUE(tester.any(find::text("looked up")));

  tester.tap(find::text("Add"));
  tester.pump();
  EXPECT_EQ(tester.count(find::text("tapped")), 1);
  EXPECT_EQ(tester.isEnabled(find::text("Add")), true);

  tester.enterText(find::byKey(Key("field")), "typed entry");
  tester.submit(find::byKey(Key("field")));
  tester.pump();
  EXPECT_TRUE(tester.any(find::text("typed entry")));
  EXPECT_EQ(tester.textOf(find::byKey(Key("field"))), "");
  EXPECT_TRUE(tester.takeExceptions().empty()) << tester.describeExceptions();
}

TEST(CounterScreen, WorkFinishingAfterTheScreenIsGoneIsDropped) {
  Entries entries;  // outlives the tree that borrows it
  WidgetTester tester;
  tester.pumpWidget(Provider<Entries>::value(entries, EntriesScreen()));
  tester.pump(milliseconds(500));
  tester.pumpWidget(Provider<Entries>::value(entries, SizedBox()));
  // Time now reaches 5500 ms, past the lookup's end and the first tick at 3000, so either would
  // show itself if it still touched the old state.
  tester.pump(milliseconds(5000));  // the lookup completes; its screen is gone
  EXPECT_FALSE(tester.any(find::text("looked up")));
  EXPECT_TRUE(tester.takeExceptions().empty()) << tester.describeExceptions();
  EXPECT_EQ(tester.loop().pendingTasks(), 0u) << "the periodic timer was cancelled";
}

TEST(TextEditing, KeysEditAtTheCaretAndEnterSubmitsSingleLine) {
  TextEditingController controller("ab");  // outlives the field
  WidgetTester tester;
  std::vector<std::string> submitted, changed;
  tester.pumpWidget(Column({EditableText({.controller = &controller,
                                          .onChanged = [&](const std::string& t) { changed.push_back(t); },
                                          .onSubmitted = [&](const std::string& t) { submitted.push_back(t); },
                                          .key = Key("one")}),
                            EditableText({.maxLines = 0, .key = Key("multi")})}));
  tester.tap(find::byKey(Key("one")));
  tester.sendKey({LogicalKey::arrowLeft});
  tester.sendKey({LogicalKey::character, "\u0436"});  // a Cyrillic letter
  EXPECT_EQ(controller.text(), "a\u0436b");
  // The third value is Shift: the caret moves back over the letter and selects it, so Backspace
  // removes the selection. `changed` gets two entries in all, one for the insertion and one for
  // the deletion; moving and selecting report nothing.
  tester.sendKey({LogicalKey::arrowLeft, "", true});
  EXPECT_EQ(controller.selectedText(), "\u0436");
  tester.sendKey({LogicalKey::backspace});
  tester.sendKey({LogicalKey::enter});
  EXPECT_EQ(controller.text(), "ab");
  EXPECT_EQ(submitted, std::vector<std::string>{"ab"});
  EXPECT_EQ(changed, (std::vector<std::string>{"a\u0436b", "ab"}));

  tester.tap(find::byKey(Key("multi")));
  tester.sendKey({LogicalKey::character, "x"});
  // With maxLines 0 and no enterSubmits, Enter puts in a line break.
  tester.sendKey({LogicalKey::enter});
  tester.sendKey({LogicalKey::character, "y"});
  tester.pump();
  EXPECT_EQ(tester.textOf(find::byKey(Key("multi"))), "x\ny");
}

TEST(TextEditing, AFieldOfSeveralLinesThatSubmitsOnEnterTakesShiftEnterAsANewLine) {
  TextEditingController controller;
  WidgetTester tester;
  std::vector<std::string> submitted;
  tester.pumpWidget(EditableText({.controller = &controller,
                                  .maxLines = 4,
                                  .onSubmitted = [&](const std::string& t) { submitted.push_back(t); },
                                  .enterSubmits = true,
                                  .key = Key("chat")}));
  tester.tap(find::byKey(Key("chat")));
  tester.sendKey({LogicalKey::character, "x"});
  tester.sendKey({LogicalKey::enter, "", true});
  tester.sendKey({LogicalKey::character, "y"});
  EXPECT_TRUE(submitted.empty());
  // Plain Enter submits and adds no line break of its own, so the text still has only the one from
  // Shift+Enter.
  tester.sendKey({LogicalKey::enter});
  EXPECT_EQ(submitted, std::vector<std::string>{"x\ny"});
  EXPECT_EQ(controller.text(), "x\ny") << "submitting leaves the text to the owner";
}

TEST(BackRequests, InnermostHandlerDecides) {
  WidgetTester tester;
  int pops = 0;
  auto outer = tester.binding().addBackHandler([] { return false; });
  // True on the first call and false from the second on. The first back() is thus taken here; on
  // the second both handlers decline, and with both removed nobody is left to take it.
  auto inner = tester.binding().addBackHandler([&] { return ++pops < 2; });
  EXPECT_TRUE(tester.back());
  EXPECT_FALSE(tester.back());
  tester.binding().removeBackHandler(inner);
  tester.binding().removeBackHandler(outer);
  EXPECT_FALSE(tester.back());
}

}  // namespace
}  // namespace toolkit
