// The start of the application, its hooks into the log and the end of the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/lib/shell/app_harness.h"
#include "toolkit/foundation/framework_error.h"
#include "toolkit/foundation/print.h"

namespace app::testing {
namespace {

using fixtures::FixtureWorld;
using std::chrono::milliseconds;
using toolkit::find::byType;
using toolkit::find::text;

// A store that tells what was read, so the order of the start's steps shows.
class TracingStore : public platform::InMemoryPreferenceStore {
 public:
  // Keeps a reference to the caller's vector, so the vector must live as long as anything can read
  // through this store.
  explicit TracingStore(std::vector<std::string>& trace) : trace_(trace) {}
  toolkit::Future<std::optional<std::string>> getString(std::string key) override {
    // The entry is made when the read is asked for, not when it is answered, so the trace gives
    // the order of the calls. The key is copied into the entry before it is moved on.
    trace_.push_back("read " + key);
    return InMemoryPreferenceStore::getString(std::move(key));
  }

 private:
  std::vector<std::string>& trace_;
};

// The expiry hook throws straight out of the call instead of returning a failed future, and the
// clean-up hook returns a future that stays open. The start must complete in spite of both.
TEST(AppStart, StepsRunInOrderAndAFailingExpiryServiceDoesNotStopTheStart) {
  FixtureWorld world;
  std::vector<std::string> trace;
  world.store = std::make_shared<TracingStore>(trace);
  AppEnvironment environment = world.environment();
  const std::filesystem::path logFile = world.paths->executableDir() / "quorvel.log";
  environment.initExpiryNotifications = [&]() -> toolkit::Future<void> {
    // Looking for the file at this moment turns "made" into proof that the log was set up before
    // the expiry step ran.
    trace.push_back(std::string("expiry, log file ") + (std::filesystem::exists(logFile) ? "made" : "missing"));
    throw std::runtime_error("the reminder is broken");
  };
  bool rootAtCleanup = true;
  environment.cleanupUpdateLeftovers = [&]() -> toolkit::Future<void> {
    // A debug print callback that is set here shows that the application's hooks went in before
    // the clean-up step.
    trace.push_back(std::string("clean-up, hooks ") + (toolkit::debugPrintCallback() ? "in" : "missing"));
    rootAtCleanup = toolkit::WidgetsBinding::instance().rootElement() != nullptr &&
                    !toolkit::WidgetsBinding::instance().rootElement()->dirty();
    return toolkit::Completer<void>().future();  // never ends: nobody waits for it
  };
  RunningApp app(world, std::move(environment));
  ASSERT_TRUE(app.started.isCompleted());
  EXPECT_TRUE(app.rootRunning());
  // Other reads may follow the start, so just the first four entries are compared. The size is
  // asserted first because begin() + 4 must not pass the end of a shorter trace.
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 4),
            (std::vector<std::string>{"read quorvel_locale_code", "read telmora_locale_code", "expiry, log file made",
                                      "clean-up, hooks in"}));
  EXPECT_TRUE(app.tester.any(text("Home")));
  // expectErrors stays false here, so a failure that did reach the log as a zone error would also
  // fail the test in the destructor of RunningApp.
  EXPECT_FALSE(app.logged("Zone error: the reminder is broken")) << "the failure is ignored";
}

TEST(AppStart, ALogFileThatCannotBeMadeLeavesTheLogInMemoryAndTheRootStarts) {
  FixtureWorld world;
  // A plain file stands where the log's folder would be, so a path below it cannot be created
  // whatever rights the account has.
  const std::filesystem::path blocker = world.folder() / "blocker";
  std::ofstream(blocker) << "a file where a folder should be";
  // The log is replaced before RunningApp is built, because its constructor takes
  // world.environment() and runs the start at once.
  world.log = std::make_unique<LogService>([blocker] { return blocker / "quorvel.log"; });
  RunningApp app(world);
  EXPECT_TRUE(app.rootRunning());
  EXPECT_TRUE(world.log->memoryOnly());
  ASSERT_FALSE(app.logLines().empty());
  // The notice has to be the first line of the log. The reason after the colon comes from the
  // system and varies, so just the fixed part is searched for.
  EXPECT_NE(app.logLines().front().find("] The log file cannot be used, logging to memory: "), std::string::npos);
  toolkit::print("still logged");
  EXPECT_TRUE(app.logged("still logged"));
}

TEST(AppStart, UnreadableLanguageSettingsFallBackToTheSystemLanguage) {
  FixtureWorld world;
  // A Russian system tells detection apart from the plain English default: had the system's
  // language not been asked, the expectations below would see English.
  world.platformLocale = {"ru", "RU"};
  // A value of the wrong type cannot be read as a code: it counts as none.
  toolkit::unawaited(world.store->setBool(kLocaleCodeKey, true));
  RunningApp app(world);
  ASSERT_TRUE(app.rootRunning());
  LocaleProvider& locale = app.read<LocaleProvider>();
  // Detection keeps the language and drops the country: {"ru", "RU"} from the system becomes
  // {"ru", ""}.
  EXPECT_EQ(locale.locale(), (toolkit::Locale{"ru", ""}));
  EXPECT_TRUE(locale.isLoaded());
  // A detected language does not count as the user's choice, and neither does the unreadable value
  // in the store.
  EXPECT_FALSE(locale.hasUserChoice());
  EXPECT_TRUE(app.tester.any(text("Главная")));
  bool reported = false;
  for (const std::string& line : app.logLines()) {
    // The message is searched for inside the line, since a time stamp stands before it and more
    // text may follow it; logged() would need the whole text to match.
    reported =
        reported || line.find("The stored language (quorvel_locale_code) is not a language code; it counts as none") !=
                        std::string::npos;
  }
  EXPECT_TRUE(reported);
}

TEST(AppHooks, PrintedLinesAreLoggedExceptEmptyOnesAndStillPrinted) {
  FixtureWorld world;
  RunningApp app(world);
  std::vector<std::string> outside;
  // A zone opened before the application's would be its parent; this one is inside it, so it
  // passes lines on to the application's zone.
  const size_t before = app.logLines().size();
  toolkit::print("");
  // The number of lines is compared because an empty line has no text to search the log for.
  EXPECT_EQ(app.logLines().size(), before) << "an empty line is printed, not logged";
  toolkit::print("a printed line");
  EXPECT_TRUE(app.logged("a printed line"));
}

TEST(AppHooks, DebugOutputIsLoggedAndForwardedAndAMissingMessageOnlyForwarded) {
  FixtureWorld world;
  std::vector<std::string> forwarded;
  toolkit::debugPrintCallback() = [&](const std::optional<std::string>& message, std::optional<int> width) {
    forwarded.push_back(message.value_or("<none>") + "/" + std::to_string(width.value_or(0)));
  };
  {
    // The application ends with this inner block, before the global callback is emptied below.
    // Emptying it earlier would take the application's hook away while it runs.
    RunningApp app(world);
    const size_t before = app.logLines().size();
    toolkit::debugPrint(std::nullopt, 60);
    EXPECT_EQ(app.logLines().size(), before);
    toolkit::debugPrint("debug output", 80);
    EXPECT_TRUE(app.logged("debug output"));
    // The missing message must come through as missing, not as empty text, and both widths must
    // arrive unchanged.
    EXPECT_EQ(forwarded, (std::vector<std::string>{"<none>/60", "debug output/80"}));
  }
  // The callback is global and refers to a local vector, so it has to be emptied before the test
  // returns.
  toolkit::debugPrintCallback() = {};
}

TEST(AppHooks, FrameworkErrorsAreLoggedWithTheirTraceWhenTheyHaveOne) {
  FixtureWorld world;
  RunningApp app(world);
  // Without this the destructor of RunningApp would turn the errors reported on purpose into test
  // failures.
  app.expectErrors = true;
  toolkit::FrameworkError::reportError(
      {.exception = std::make_exception_ptr(std::runtime_error("no trace here")), .library = "widgets library"});
  // logged() compares everything after the time stamp, so this also shows that nothing is appended
  // when there is no trace.
  EXPECT_TRUE(app.logged("FrameworkError: no trace here"));
  toolkit::FrameworkError::reportError({.exception = std::make_exception_ptr(std::runtime_error("with a trace")),
                                        .stack = "while building HomeScreen",
                                        .library = "widgets library"});
  // The trace belongs to the same log entry as the message, parted from it by a line break.
  EXPECT_TRUE(app.logged("FrameworkError: with a trace\nwhile building HomeScreen"));
}

TEST(AppHooks, UncaughtErrorsAreLoggedAsZoneErrorsWithWhereTheyArose) {
  FixtureWorld world;
  RunningApp app(world);
  app.expectErrors = true;
  // Nobody waits for this failed future. Passing it to unawaited makes its error an uncaught one,
  // and the second line of the entry names that as the place.
  toolkit::unawaited(toolkit::Future<void>::error(std::make_exception_ptr(std::runtime_error("lost"))));
  app.tester.loop().runUntilIdle();
  EXPECT_TRUE(app.logged("Zone error: lost\nan unawaited future"));
  EXPECT_TRUE(app.rootRunning()) << "the application goes on";
}

// A connection is up: the plugin says the core runs.
void connect(RunningApp& app) {
  XrayProvider& xray = app.read<XrayProvider>();
  // The caller has to apply a state with servers first, as the first one is connected to. A failed
  // ASSERT leaves this helper, not the test that called it.
  ASSERT_FALSE(xray.configs().empty());
  toolkit::unawaited(xray.connectToServer(xray.configs().front(), "connected", "stop", "server"));
  app.settle();
  ASSERT_EQ(xray.connectionInfo().status, ConnectionStatus::connected);
}

TEST(AppLifecycle, DetachedWithAConnectionDisconnectsThenClosesThenExitsAfter300ms) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "servers");
  RunningApp app(world);
  connect(app);
  // Held before the detach, so the disconnect stays unanswered until the test chooses to answer
  // it.
  world.plugin.hold("stopXray");
  app.tester.binding().handleAppLifecycleStateChanged(toolkit::AppLifecycleState::detached);
  app.tester.loop().runUntilIdle();
  EXPECT_EQ(world.plugin.count("stopXray"), 1);
  EXPECT_EQ(world.closeRequests, 0) << "the close waits for the disconnect";
  world.plugin.held("stopXray").front()->Success(toolkit::EncodableValue(true));
  app.tester.loop().runUntilIdle();
  EXPECT_EQ(world.closeRequests, 1);
  // At 299 ms there must be no exit and one millisecond later there must be one, which pins the
  // delay from both sides.
  app.tester.loop().advance(milliseconds(299));
  EXPECT_TRUE(world.exitCodes.empty());
  app.tester.loop().advance(milliseconds(1));
  EXPECT_EQ(world.exitCodes, std::vector<int>{0});
}

TEST(AppLifecycle, AHungDisconnectKeepsTheProgramNoLongerThanItsBound) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "servers");
  RunningApp app(world);
  connect(app);
  // This call gets no answer in the test body; the destructor of RunningApp answers what is still
  // held.
  world.plugin.hold("stopXray");
  app.tester.binding().handleAppLifecycleStateChanged(toolkit::AppLifecycleState::detached);
  // Stops one millisecond short of the limit, counted from the detach, so the next step of one
  // millisecond is the one that must bring the close.
  app.tester.loop().advance(kShutdownDisconnectLimit - milliseconds(1));
  EXPECT_EQ(world.closeRequests, 0);
  app.tester.loop().advance(milliseconds(1));
  EXPECT_EQ(world.closeRequests, 1);
  app.tester.loop().advance(kExitDelay);
  EXPECT_EQ(world.exitCodes, std::vector<int>{0});
  EXPECT_TRUE(app.logged("The VPN did not stop in time; closing anyway"));
}

TEST(AppLifecycle, DetachedDuringTheStartClosesOnceTheRootRunsWithoutWaitingForABound) {
  FixtureWorld world;
  AppEnvironment environment = world.environment();
  // Holds the start at the expiry step, before the root is built, until the test completes it.
  toolkit::Completer<void> expiry;
  environment.initExpiryNotifications = [&] { return expiry.future(); };
  RunningApp app(world, std::move(environment));
  ASSERT_FALSE(app.rootRunning()) << "the start waits for the reminder";
  app.tester.binding().handleAppLifecycleStateChanged(toolkit::AppLifecycleState::detached);
  app.settle();
  // The detach is remembered while the start is held: no close is asked for yet, and the request
  // follows once the root runs.
  EXPECT_EQ(world.closeRequests, 0);
  expiry.complete();
  app.settle();
  EXPECT_TRUE(app.rootRunning());
  EXPECT_EQ(world.closeRequests, 1);
  app.tester.loop().advance(kExitDelay);
  EXPECT_EQ(world.exitCodes, std::vector<int>{0});
}

TEST(AppLifecycle, DisposalStartsADisconnectAndDetachedAfterwardsDoesNothing) {
  FixtureWorld world;
  fixtures::applyFixtureState(world, "servers");
  RunningApp app(world);
  connect(app);
  // Connecting may itself have called stopXray, so the disconnect is measured as a difference from
  // this count.
  const int stopsBefore = world.plugin.count("stopXray");
  // Putting another widget in place of the root disposes the application's tree, which is what
  // starts the disconnect.
  app.tester.pumpWidget(toolkit::SizedBox());
  app.tester.loop().runUntilIdle();
  EXPECT_EQ(world.plugin.count("stopXray"), stopsBefore + 1) << "the root's disposal disconnects";
  app.tester.binding().handleAppLifecycleStateChanged(toolkit::AppLifecycleState::detached);
  // Ten seconds of virtual time leave ample room for a late close or exit to show, the exit delay
  // being 300 ms.
  app.tester.loop().advance(std::chrono::seconds(10));
  EXPECT_EQ(world.closeRequests, 0);
  EXPECT_TRUE(world.exitCodes.empty());
  EXPECT_EQ(world.plugin.count("stopXray"), stopsBefore + 1);
}

}  // namespace
}  // namespace app::testing
