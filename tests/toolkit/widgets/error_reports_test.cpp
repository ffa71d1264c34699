/*
 * Checks how errors and debug output travel from where they arise to whoever listens. Printed
 * lines go through nested print zones, while build and post-frame errors go to a replaceable
 * handler and loop errors to a separate reporter. These hooks are global, so each case that sets
 * one has to put it back, either through Captured or by hand.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/foundation/framework_error.h"
#include "toolkit/foundation/print.h"
#include "toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

// Collects printed lines while it lives and then restores the debug print and error handler.
class Captured {
 public:
  // The zone's callback ignores the outer printer, so captured lines stop here. The error count is
  // reset because only the first error since a reset is printed in full.
  Captured()
      : zone_(
            [this](std::string_view line, const std::function<void(std::string_view)>&) { lines.emplace_back(line); }) {
    FrameworkError::resetErrorCount();
  }
  ~Captured() {
    debugPrintCallback() = {};
    FrameworkError::onError() = {};
    FrameworkError::resetErrorCount();
  }
  // Declared before the zone that writes to it, so it is built earlier and destroyed later.
  std::vector<std::string> lines;

 private:
  PrintZone zone_;
};

TEST(Print, ZonesNestAndPassLinesOutwards) {
  std::vector<std::string> outer;
  PrintZone outerZone(
      [&](std::string_view line, const std::function<void(std::string_view)>&) { outer.emplace_back(line); });
  {
    std::vector<std::string> inner;
    // The innermost zone hears a line first and decides whether and in what form the outer one
    // gets it. "hello" arrives outside as "passed: hello"; "only inside" does not arrive at all.
    PrintZone innerZone([&](std::string_view line, const std::function<void(std::string_view)>& parent) {
      inner.emplace_back(line);
      if (line != "only inside") parent(std::string("passed: ") + std::string(line));
    });
    print("hello");
    print("only inside");
    EXPECT_EQ(inner, (std::vector<std::string>{"hello", "only inside"}));
  }
  print("after");
  EXPECT_EQ(outer, (std::vector<std::string>{"passed: hello", "after"}));
}

TEST(Print, DebugPrintSplitsAndWrapsAndCanBeReplaced) {
  Captured captured;
  // The text is split at the line break and then wrapped at spaces to at most 10 characters.
  // "first line" has exactly 10 and stays whole; "is longer" has 9, and "than" would no longer
  // fit. The empty message after it adds no line.
  debugPrint("first line\nsecond one is longer than ten", 10);
  debugPrint(std::nullopt);
  EXPECT_EQ(captured.lines, (std::vector<std::string>{"first line", "second one", "is longer", "than ten"}));

  std::vector<std::string> replaced;
  // A replacement gets the message unsplit, with the width as passed; -1 marks a call without one.
  debugPrintCallback() = [&](const std::optional<std::string>& message, std::optional<int> width) {
    replaced.push_back(message.value_or("<none>") + "/" + std::to_string(width.value_or(-1)));
  };
  debugPrint("x", 80);
  debugPrint(std::nullopt);
  EXPECT_EQ(replaced, (std::vector<std::string>{"x/80", "<none>/-1"}));
}

class Exploding : public StatelessWidget {
 public:
  WidgetRef build(BuildContext&) const override { throw std::runtime_error("cannot build"); }
};

TEST(FrameworkErrors, AFailedBuildIsReportedAndTheRestOfTheTreeStays) {
  Captured captured;
  WidgetTester tester;
  std::vector<FrameworkErrorDetails> reports;
  // With a handler in place the pump returns normally, so the siblings of the failed widget can be
  // checked. Without one the tester throws, as the next case shows.
  FrameworkError::onError() = [&](const FrameworkErrorDetails& details) { reports.push_back(details); };
  tester.pumpWidget(Column({Text("before"), Exploding(), Text("after")}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].exceptionAsString(), "cannot build");
  EXPECT_EQ(reports[0].library, "widgets library");
  EXPECT_EQ(reports[0].context, "while building toolkit::(anonymous namespace)::Exploding");
  EXPECT_EQ(tester.canvas().visibleTexts(), (std::vector<std::string>{"before", "after"}));
}

TEST(FrameworkErrors, TheTesterFailsThePumpThatMetOne) {
  WidgetTester tester;
  EXPECT_THROW(tester.pumpWidget(Exploding()), std::runtime_error);
  // The same tester has to work again after a failed pump.
  tester.pumpWidget(Text("fine"));
  EXPECT_EQ(tester.canvas().visibleTexts(), (std::vector<std::string>{"fine"}));
}

TEST(FrameworkErrors, TheConsoleShowsTheFirstInFullAndLaterOnesInOneLine) {
  Captured captured;
  FrameworkErrorDetails details{.exception = std::make_exception_ptr(std::runtime_error("broken")),
                                .stack = "at the third widget",
                                .library = "widgets library",
                                .context = "while building Foo"};
  FrameworkError::presentError(details);
  // The first report takes four lines: heading, context, message and stack. The second takes one,
  // and the silent one none, which makes five.
  FrameworkError::presentError(details);
  FrameworkErrorDetails silent = details;
  silent.silent = true;
  FrameworkError::presentError(silent);
  EXPECT_EQ(captured.lines, (std::vector<std::string>{"=== Exception caught by the WIDGETS LIBRARY ===",
                                                      "The following error was thrown while building Foo:", "broken",
                                                      "at the third widget", "Another exception was thrown: broken"}));
  // Forcing overrides both the silent flag and the short form for later errors, so four more lines
  // follow.
  FrameworkError::dumpErrorToConsole(silent, true);
  EXPECT_EQ(captured.lines.size(), 5u + 4u) << "forced: in full, silent or not";
}

TEST(FrameworkErrors, AFailingPostFrameCallbackIsReported) {
  WidgetTester tester;
  std::vector<std::string> contexts;
  FrameworkError::onError() = [&](const FrameworkErrorDetails& details) { contexts.push_back(details.context); };
  tester.pumpWidget(SizedBox());
  tester.binding().addPostFrameCallback([](Duration) { throw std::runtime_error("late"); });
  tester.pump();
  // The handler refers to the local `contexts` and no Captured is there to remove it, so it is
  // cleared by hand.
  FrameworkError::onError() = {};
  EXPECT_EQ(contexts, (std::vector<std::string>{"while running a post-frame callback"}));
}

TEST(UnhandledErrors, TheReporterHearsWhereTheErrorArose) {
  VirtualTimeLoop loop;
  std::vector<std::string> places;
  setUnhandledErrorReporter([&](std::exception_ptr, std::string_view where) { places.emplace_back(where); });
  loop.post([] { throw std::runtime_error("task"); });
  unawaited(Future<void>::error(std::make_exception_ptr(std::runtime_error("future"))));
  // Neither error is reported until the loop runs. An immediate report of the future would come
  // before that of the posted task, but the expected order is the reverse.
  loop.runUntilIdle();
  const UnhandledErrorReporter current = currentUnhandledErrorReporter();
  EXPECT_TRUE(bool(current));
  // Removes the reporter while `places`, which it refers to, still exists.
  setUnhandledErrorReporter({});
  EXPECT_FALSE(bool(currentUnhandledErrorReporter()));
  EXPECT_EQ(places, (std::vector<std::string>{"a task of the event loop", "an unawaited future"}));
}

}  // namespace
}  // namespace toolkit
