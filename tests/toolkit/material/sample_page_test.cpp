/*
 * Builds a small two-tab app and checks navigation, dialogs, bottom sheets and message bars as a
 * user would meet them. Buttons on a tab's root page start coroutines that open a route, wait for
 * its result and write it into an Outcome shared with the test. Each tab has its own navigator,
 * and the shell switches between them without discarding either stack. Tests tap, let the frames
 * settle and then read both the screen and the Outcome.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/material_app.h"
#include "toolkit/material/text_field.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/gesture_detector.h"

namespace toolkit {
namespace {

using std::chrono::milliseconds;

// Where the coroutines leave their results. The closed flags are separate from the values because
// a route closed without a choice leaves its optional empty, just as one that was never opened
// does.
struct Outcome {
  std::optional<std::string> dialogText;
  bool dialogClosed = false;
  std::optional<int> sheetChoice;
  bool sheetClosed = false;
  std::optional<std::string> pageResult;
  int taps = 0;
};

// Shows a form in a dialog and waits for it to close. The result is the entered text, or empty
// when Cancel or the barrier closes it.
Future<void> askName(BuildContext& context, Outcome& out) {
  auto* field = new TextEditingController();  // owned by the dialog's future
  // The lambdas below are given the raw pointer because a unique_ptr cannot be copied into them.
  // The owner stays in the coroutine's frame across the wait and frees the controller when the
  // coroutine ends.
  std::unique_ptr<TextEditingController> owner(field);
  out.dialogText = co_await showDialog<std::string>(context, [field](BuildContext& dc) -> WidgetRef {
    // The Builder supplies a context below the Form, which is what lets Form::maybeOf find it from
    // the button's callback.
    return Form(Builder([field](BuildContext& fc) -> WidgetRef {
      return AlertDialog({.title = Text("Name"),
                          .content = TextFormField({.controller = field,
                                                    .decoration = {.labelText = "Your name"},
                                                    .validator = [](const std::string& v) -> std::optional<std::string> {
                                                      if (v.empty()) return "Required";
                                                      return std::nullopt;
                                                    },
                                                    .key = Key("name-field")}),
                          .actions = {TextButton({.onPressed = [&fc] { Navigator::of(fc).pop(); }, .child = Text("Cancel")}),
                                      FilledButton({.onPressed = [&fc, field] {
                                                      // A failed validation skips the pop, so the dialog
                                                      // stays open with its error text.
                                                      if (Form::maybeOf(fc)->validate()) Navigator::of(fc).pop(field->text());
                                                    },
                                                    .child = Text("Store"),
                                                    .key = Key("store")})}});
    }));
  });
  out.dialogClosed = true;
}

// Both buttons pop an int, matching the type the sheet was opened with; closing it otherwise
// leaves the choice empty.
Future<void> chooseInSheet(BuildContext& context, Outcome& out) {
  out.sheetChoice = co_await showModalBottomSheet<int>(context, [](BuildContext& sc) -> WidgetRef {
    return Column({TextButton({.onPressed = [&sc] { Navigator::of(sc).pop(1); }, .child = Text("One")}),
                   TextButton({.onPressed = [&sc] { Navigator::of(sc).pop(2); }, .child = Text("Two")})},
                  {.mainAxisSize = MainAxisSize::min});
  });
  out.sheetClosed = true;
}

Future<void> openDetails(BuildContext& context, Outcome& out) {
  // The type given to push has to match the value popped by the page, hence the explicit
  // std::string in the Finish button.
  out.pageResult = co_await Navigator::of(context).push<std::string>(std::make_shared<PageRoute>([](BuildContext&) {
    return Scaffold({.appBar = AppBar({.title = Text("Details")}),
                     .body = Builder([](BuildContext& c) -> WidgetRef {
                       return TextButton({.onPressed = [&c] { Navigator::of(c).pop(std::string("done")); },
                                          .child = Text("Finish")});
                     })});
  }));
}

// Root page of one tab. The callbacks keep a reference to `out`, so it must outlive the tree; the
// name is copied. Each coroutine is started unawaited because a button callback has nothing to
// wait with.
WidgetRef tabRoot(const std::string& name, Outcome& out) {
  return Builder([name, &out](BuildContext& c) -> WidgetRef {
    return Scaffold(
        {.appBar = AppBar({.title = Text(name + " tab")}),
         .body = Column({TextButton({.onPressed = [&c, &out] { unawaited(openDetails(c, out)); }, .child = Text("Open " + name)}),
                         TextButton({.onPressed = [&c, &out] { unawaited(askName(c, out)); }, .child = Text("Ask")}),
                         TextButton({.onPressed = [&c, &out] { unawaited(chooseInSheet(c, out)); }, .child = Text("Choose")}),
                         TextButton({.onPressed = [&c] {
                                       ScaffoldMessenger::of(c).showSnackBar({.content = Text("Saved"), .duration = milliseconds(2000)});
                                     },
                                     .child = Text("Save")}),
                         TextButton({.onPressed = {}, .child = Text("Disabled")})})});
  });
}

// Two tabs, each with its own navigator kept alive, and a bar to switch.
class Shell : public StatefulWidget {
 public:
  // Keeps only a reference, so every tab writes to the fixture's own Outcome.
  explicit Shell(Outcome& out) : out(out) {}
  std::unique_ptr<StateBase> createState() const override;
  Outcome& out;
};

class ShellState : public State<Shell> {
 public:
  WidgetRef build(BuildContext&) override {
    auto tab = [this](int i, std::string label) {
      return Expanded(TextButton({.onPressed = [this, i] {
                                    // Tapping the tab already in front unwinds its stack to the
                                    // root page; tapping the other one only changes the visible
                                    // index.
                                    if (i == index_) {
                                      keys_[i].currentState<NavigatorState>()->popUntilFirst();
                                    } else {
                                      setState([&] { index_ = i; });
                                    }
                                  },
                                  .child = Text(label)}));
    };
    // Both navigators are built every time and the index just picks the one shown, which is how
    // the hidden tab keeps its pages.
    return Column({Expanded(IndexedStack(index_, {Navigator({.home = [this](BuildContext&) { return tabRoot("Home", widget().out); }, .key = keys_[0]}),
                                                  Navigator({.home = [this](BuildContext&) { return tabRoot("Settings", widget().out); }, .key = keys_[1]})})),
                   Row({tab(0, "HomeTab"), tab(1, "SettingsTab")})});
  }
  int index_ = 0;
  // One key per navigator, used both to build it and to reach its state from the tab button. The
  // order must match the tab numbers, 0 for Home and 1 for Settings.
  GlobalKey keys_[2];
};

// Defined down here because make_unique needs the complete ShellState.
std::unique_ptr<StateBase> Shell::createState() const { return std::make_unique<ShellState>(); }

class SamplePage : public ::testing::Test {
 protected:
  void SetUp() override {
    tester.pumpWidget(MaterialApp({.home = [this](BuildContext&) { return Shell(out); }}));
  }
  WidgetTester tester;
  Outcome out;
};

TEST_F(SamplePage, PushedPageReturnsItsResultAndTabsKeepTheirStacks) {
  tester.tap(find::text("Open Home"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.any(find::text("Details")));
  // The root page is still on the stack, but the finder does not report a page that is covered.
  EXPECT_FALSE(tester.any(find::text("Home tab")));

  tester.tap(find::text("SettingsTab"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.any(find::text("Settings tab")));
  // Details remains open in the hidden Home tab, as its return below shows.
  EXPECT_FALSE(tester.any(find::text("Details")));

  tester.tap(find::text("HomeTab"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.any(find::text("Details")));

  tester.tap(find::text("Finish"));
  tester.pumpAndSettle();
  EXPECT_EQ(out.pageResult, "done");
  EXPECT_TRUE(tester.any(find::text("Home tab")));
}

TEST_F(SamplePage, BackPopsOnlyTheCurrentTabAndTappingTheTabReturnsToItsRoot) {
  tester.tap(find::text("Open Home"));
  tester.pumpAndSettle();
  tester.tap(find::text("SettingsTab"));
  tester.pumpAndSettle();
  // False means that nothing was popped, even though the hidden Home tab has a page open at this
  // moment.
  EXPECT_FALSE(tester.back());  // the settings stack has nothing to pop
  tester.tap(find::text("HomeTab"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.back());
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.any(find::text("Home tab")));
  // Going back closes the page without a value, unlike its Finish button.
  EXPECT_FALSE(out.pageResult.has_value());

  tester.tap(find::text("Open Home"));
  tester.pumpAndSettle();
  // Home is already in front, so this tap takes the unwinding branch and not the switching one.
  tester.tap(find::text("HomeTab"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.any(find::text("Home tab")));
}

TEST_F(SamplePage, DialogValidatesItsFieldAndReturnsTheText) {
  tester.tap(find::text("Ask"));
  tester.pumpAndSettle();
  // The field is still empty, so the validator answers "Required" and the coroutine keeps waiting.
  tester.tap(find::text("Store"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.any(find::text("Required")));
  EXPECT_FALSE(out.dialogClosed);

  tester.enterText(find::byKey(Key("name-field")), "Ann");
  tester.tap(find::text("Store"));
  tester.pumpAndSettle();
  EXPECT_TRUE(out.dialogClosed);
  EXPECT_EQ(out.dialogText, "Ann");
  // The field's label has left the screen along with the dialog.
  EXPECT_FALSE(tester.any(find::text("Your name")));
}

TEST_F(SamplePage, BarrierTapClosesDialogWithoutValue) {
  tester.tap(find::text("Ask"));
  tester.pumpAndSettle();
  // A point near the page corner lies outside the dialog and hits the barrier.
  tester.tapAt({5, 5});
  tester.pumpAndSettle();
  EXPECT_TRUE(out.dialogClosed);
  EXPECT_FALSE(out.dialogText.has_value());
}

TEST_F(SamplePage, BottomSheetReturnsTheChoiceOrNothing) {
  tester.tap(find::text("Choose"));
  tester.pumpAndSettle();
  tester.tap(find::text("Two"));
  tester.pumpAndSettle();
  EXPECT_EQ(out.sheetChoice, 2);

  // Clears the earlier choice of 2, which would otherwise hide a missing result in the second
  // round.
  out = {};
  tester.tap(find::text("Choose"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.any(find::byKey(Key("bottom-sheet"))));
  tester.tapAt({5, 5});
  tester.pumpAndSettle();
  EXPECT_TRUE(out.sheetClosed);
  EXPECT_FALSE(out.sheetChoice.has_value());
}

TEST_F(SamplePage, DisabledButtonTakesNoTapAndReportsDisabled) {
  EXPECT_EQ(tester.isEnabled(find::text("Disabled")), false);
  EXPECT_EQ(tester.isEnabled(find::text("Ask")), true);
  tester.tap(find::text("Disabled"));
  tester.pumpAndSettle();
  EXPECT_FALSE(out.dialogClosed);
}

TEST_F(SamplePage, MessageBarsQueueReplaceAndClearOnVirtualTime) {
  tester.tap(find::text("Save"));
  // The second request waits behind the first: one bar is drawn, and the queue count covers only
  // the waiting one.
  tester.tap(find::text("Save"));
  tester.pump();
  EXPECT_EQ(tester.count(find::text("Saved")), 1);
  auto& messenger = ScaffoldMessenger::of(tester.element(find::text("Home tab")));
  EXPECT_EQ(messenger.queuedSnackBars(), 1u);
  // The bar lasts 2000 ms, so at 1999 ms the second still waits and one more millisecond brings it
  // up. It then gets its own full 2000 ms.
  tester.pump(milliseconds(1999));
  EXPECT_EQ(messenger.queuedSnackBars(), 1u);
  tester.pump(milliseconds(1));
  EXPECT_EQ(messenger.queuedSnackBars(), 0u);
  EXPECT_TRUE(tester.any(find::text("Saved")));
  tester.pump(milliseconds(2000));
  EXPECT_FALSE(tester.any(find::text("Saved")));

  messenger.showSnackBar({.content = Text("first"), .duration = milliseconds(3000)});
  messenger.showSnackBar({.content = Text("queued")});
  // Hiding removes only the bar in front, so the waiting one takes its place.
  messenger.hideCurrentSnackBar();
  tester.pump();
  EXPECT_TRUE(tester.any(find::text("queued")));
  // Clearing drops the visible bar as well as any waiting, so the next message does not have to
  // queue.
  messenger.clearSnackBars();
  messenger.showSnackBar({.content = Text("only")});
  tester.pump();
  EXPECT_FALSE(tester.any(find::text("queued")));
  EXPECT_TRUE(tester.any(find::text("only")));
  tester.pump(SnackBarDurations::standard);
  EXPECT_FALSE(tester.any(find::text("only")));
}

TEST_F(SamplePage, MessageHostOutlivesTheScreenThatAsked) {
  tester.tap(find::text("Open Home"));
  tester.pumpAndSettle();
  // The host is found from the Details page but lives above it, so the reference still works after
  // that page is popped.
  auto& messenger = ScaffoldMessenger::of(tester.element(find::text("Finish")));
  tester.tap(find::text("Finish"));
  tester.pumpAndSettle();
  messenger.showSnackBar({.content = Text("after")});
  tester.pump();
  EXPECT_TRUE(tester.any(find::text("after")));
}

TEST_F(SamplePage, BannerStaysUntilDismissed) {
  auto& messenger = ScaffoldMessenger::of(tester.element(find::text("Home tab")));
  messenger.showMaterialBanner({.content = Text("Update ready"),
                                .actions = {TextButton({.onPressed = [&messenger] { messenger.hideCurrentMaterialBanner(); },
                                                        .child = Text("Dismiss")})}});
  // Five minutes without a change show that a banner has no time limit, unlike the bars.
  tester.pump(std::chrono::minutes(5));
  EXPECT_TRUE(tester.any(find::text("Update ready")));
  tester.tap(find::text("Dismiss"));
  tester.pump();
  EXPECT_FALSE(tester.any(find::text("Update ready")));
}

}  // namespace
}  // namespace toolkit
