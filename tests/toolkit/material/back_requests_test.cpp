// Back requests (the back button, an Escape that nobody took) against dialogs that may be
// dismissed and dialogs that must be answered, on one navigator and on nested ones.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/material_app.h"
#include "toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

// Tells three states apart: still open (not answered, no value), dismissed (answered, no value)
// and answered with a number.
struct Asked {
  bool answered = false;
  std::optional<int> answer;
};

// Suspends until the dialog closes and then fills in the result. The caller's Asked is held by
// reference, so it must stay alive until the dialog has gone.
Future<void> ask(BuildContext& context, bool dismissible, Asked& out) {
  out.answer = co_await showDialog<int>(
      context,
      [](BuildContext& dc) -> WidgetRef {
        // Popping with 1 closes the dialog and makes that number the result of the awaited
        // showDialog call.
        return AlertDialog({.title = Text("Question"),
                            .actions = {TextButton({.onPressed = [&dc] { Navigator::of(dc).pop(1); },
                                                    .child = Text("Answer")})}});
      },
      {.barrierDismissible = dismissible});
  out.answered = true;
}

// A page with a nested navigator (a tab's own stack) whose first page can open a page and ask.
class NestedStacks : public ::testing::Test {
 protected:
  void SetUp() override {
    tester.pumpWidget(MaterialApp({.home = [this](BuildContext& c) -> WidgetRef {
      // Both contexts are stored while building, so they are set once the first pump has finished
      // and let a test ask from either level.
      outerPage = &c;
      return Navigator({.home = [this](BuildContext& c) -> WidgetRef {
                          tabRoot = &c;
                          return Scaffold({.body = Text("Tab root")});
                        },
                        .key = tab});
    }}));
  }
  void openTabPage() {
    unawaited(tab.currentState<NavigatorState>()->pushRoute(
        std::make_shared<PageRoute>([](BuildContext&) { return WidgetRef(Scaffold({.body = Text("Tab page")})); })));
    tester.pumpAndSettle();
  }
  WidgetTester tester;
  GlobalKey tab;
  BuildContext* tabRoot = nullptr;
  BuildContext* outerPage = nullptr;  // the page that holds the tab's stack
};

TEST_F(NestedStacks, ABackRequestKeepsAQuestionThatMustBeAnsweredAndClosesADismissibleOne) {
  struct Case {
    bool dismissible;
    bool fromTab;
  };
  // Covers both kinds of question from both levels, since a question asked inside the tab must
  // treat a back request like one asked outside it.
  for (Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.dismissible ? "dismissible" : "must be answered") +
                 (c.fromTab ? ", asked from the tab" : ", asked from the outer page"));
    Asked asked;
    unawaited(ask(c.fromTab ? *tabRoot : *outerPage, c.dismissible, asked));
    tester.pumpAndSettle();
    ASSERT_TRUE(tester.any(find::text("Question")));

    EXPECT_TRUE(tester.back()) << "the request is taken either way";
    tester.pumpAndSettle();
    EXPECT_EQ(tester.any(find::text("Question")), !c.dismissible);
    EXPECT_EQ(asked.answered, c.dismissible);
    // Holds in both cases for different reasons: a dismissed dialog gives no value, and one that
    // must be answered is still pending.
    EXPECT_EQ(asked.answer, std::nullopt);
    if (!c.dismissible) {
      // Closes the question before the iteration ends, because the suspended coroutine still
      // refers to this iteration's Asked and the next case needs a clear screen.
      tester.tap(find::text("Answer"));
      tester.pumpAndSettle();
      EXPECT_EQ(asked.answer, 1);
    }
    // The back request must not have gone through the dialog to the page beneath.
    EXPECT_TRUE(tester.any(find::text("Tab root")));
  }
}

TEST_F(NestedStacks, AQuestionOnTheRootStackIsAskedBeforeThePagesOfAStackBeneathIt) {
  openTabPage();
  for (bool dismissible : {false, true}) {
    SCOPED_TRACE(dismissible ? "dismissible" : "must be answered");
    Asked asked;
    unawaited(ask(tester.element(find::text("Tab page")), dismissible, asked));
    tester.pumpAndSettle();
    EXPECT_TRUE(tester.back());
    tester.pumpAndSettle();
    EXPECT_EQ(tester.any(find::text("Question")), !dismissible);
    EXPECT_TRUE(tester.any(find::text("Tab page"))) << "the page under the dialog stays";
    // The tab's stack holds its root and the opened page. The count stays at 2 even while the
    // unanswered dialog is open, which shows that the dialog lies on another stack.
    EXPECT_EQ(tab.currentState<NavigatorState>()->depth(), 2u);
    if (!dismissible) {
      tester.tap(find::text("Answer"));
      tester.pumpAndSettle();
    }
  }
  // Both questions are closed by now, so the same request finally reaches the tab's own stack and
  // pops its page.
  EXPECT_TRUE(tester.back()) << "with no dialog left the tab's page goes";
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.any(find::text("Tab page")));
}

}  // namespace
}  // namespace toolkit
