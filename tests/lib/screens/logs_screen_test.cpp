// The log viewer over the real log file, which another writer appends to meanwhile.
#include "lib/ui/screens/logs_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <thread>
#include <tuple>

#include "lib/ui/shell/system_text_clipboard.h"
#include "lib/utils/app_log.h"
#include "platform/clipboard.h"
#include "tests/lib/screens/screen_harness.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/progress.h"
#include "toolkit/material/selectable_text.h"
#include "toolkit/widgets/text_clipboard.h"

namespace app::testing {
namespace {

using namespace toolkit;
using find::byTooltip;
using find::text;

// The fixture holds one FixtureWorld and, once start() has run, one ScreenApp built on it. A test
// puts lines into the real log file with writeFromAnotherThread(), pushes the viewer with open(),
// lets test time pass with pump() and reads the result through shownText(). open(), shown(),
// tester() and shownText() dereference app, so start() must come first. The app is declared after
// the world it is built from, so it is destroyed before it.
class LogsScreenTest : public ::testing::Test {
 protected:
  void start() {
    app = std::make_unique<ScreenApp>(world, world.environment());
    app->tester.setSurfaceSize({800, 1200});
  }
  std::filesystem::path logFile() const { return world.paths->executableDir() / "quorvel.log"; }
  // The file as the native logger would leave it: lines ending in CR LF, written from its thread.
  void writeFromAnotherThread(std::vector<std::string> lines, bool truncate = false) {
    // The path is worked out on the test's thread and captured by value together with the lines,
    // so the writer thread touches nothing of the fixture.
    const std::filesystem::path file = logFile();
    std::thread writer([file, lines, truncate] {
      // Binary mode keeps each "\r\n" as written; in text mode Windows would turn its "\n" into
      // another pair and leave "\r\r\n". With trunc and no lines the call just leaves a file of
      // zero bytes, while app adds behind what is there.
      std::ofstream out(file, std::ios::binary | (truncate ? std::ios::trunc : std::ios::app));
      for (const std::string& line : lines) out << line << "\r\n";
    });
    // The stream is closed when the lambda ends, so after the join the lines are in the file and a
    // reload that follows can count on them.
    writer.join();
  }
  void open() { app->push([] { return LogsScreen(); }); }
  bool shown() { return tester().any(find::byType<LogsScreen>()); }
  WidgetTester& tester() { return app->tester; }
  // The log text shown, "" when no log text is shown.
  std::string shownText() {
    // The viewer's text is taken from the first SelectableText in the tree. A viewer in its empty
    // or error state has none, so "" stands for both, and tests that must tell them apart look for
    // the state's own text as well.
    auto found = tester().findAll(find::byType<SelectableText>());
    if (found.empty()) return "";
    return static_cast<const SelectableText&>(found.front()->widget()).text;
  }
  std::uintmax_t fileSize() const { return std::filesystem::file_size(logFile()); }

  fixtures::FixtureWorld world;
  std::unique_ptr<ScreenApp> app;
};

TEST_F(LogsScreenTest, AnEmptyFileShowsTheEmptyTextAndNewLinesShowWithinThreeSeconds) {
  start();
  // Truncating with no lines makes sure the viewer opens on a file of zero bytes, whatever stood
  // in it before.
  writeFromAnotherThread({}, true);
  open();
  EXPECT_TRUE(tester().any(text("Logs will appear here during connection...")));
  // One real line, one empty line and one of three spaces: only the first may reach the viewer,
  // since a line of blanks counts as blank too.
  writeFromAnotherThread({"[2026-03-05 09:07:00] INFO - StartXray: core started", "", "   "});
  // The file is not watched by the test's tap on anything: only the passing of three seconds of
  // test time can bring the new line in.
  app->tester.pump(std::chrono::milliseconds(3000));
  app->settle();
  const std::string shown = shownText();
  // rfind with position 0 can match only at the very start, so this is a "starts with" check. It
  // leaves room for other lines after the expected one.
  EXPECT_EQ(shown.rfind("[2026-03-05 09:07:00] INFO - StartXray: core started", 0), 0u) << shown;
  EXPECT_EQ(shown.find("\n\n"), std::string::npos) << "blank lines are left out";
  EXPECT_EQ(shown.find("\n   \n"), std::string::npos) << "blank lines are left out";
}

TEST_F(LogsScreenTest, AtMostTheLast250NonBlankLinesShow) {
  start();
  std::vector<std::string> lines;
  // Each number is followed by an empty line, so the file has 600 lines, 300 of them not blank.
  // Taking the last 250 before leaving out the blanks would show only 125 numbers.
  for (int i = 0; i < 300; ++i) {
    lines.push_back("line " + std::to_string(i));
    lines.push_back("");
  }
  writeFromAnotherThread(lines, true);
  open();
  const std::string shown = shownText();
  // 250 lines joined by "\n" hold 249 line breaks, with none after the last. The first one kept is
  // number 300 - 250 = 50 and the last is 299.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 249);
  EXPECT_EQ(shown.rfind("line 50\n", 0), 0u);
  EXPECT_EQ(shown.substr(shown.size() - 8), "line 299");
}

TEST_F(LogsScreenTest, CopyAllJoinsTheLinesAndWorksWithNone) {
  start();
  writeFromAnotherThread({}, true);
  open();
  tester().tap(byTooltip("Copy"));
  app->settle();
  // An empty text was really put on the clipboard: has_value() tells that from a clipboard that
  // holds no text at all, which the comparison with "" alone might not.
  EXPECT_TRUE(world.clipboard->getText().get().has_value());
  EXPECT_EQ(app->clipboardText(), "");
  EXPECT_EQ(app->shownMessage(), "Logs copied");
  app->messenger().clearSnackBars();

  // Appended to the file that was emptied above, so these two are the whole text. The tap on
  // Refresh reads them at once, with no wait for the periodic reload.
  writeFromAnotherThread({"one", "two"});
  tester().tap(byTooltip("Refresh"));
  app->settle();
  tester().tap(byTooltip("Copy"));
  app->settle();
  // The copy has neither the "\r" of the file's line ends nor a break after the last line.
  EXPECT_EQ(app->clipboardText(), "one\ntwo");
}

TEST_F(LogsScreenTest, PartOfALineIsSelectedWithTheMouseAndCopied) {
  start();
  SystemTextClipboard clipboard(world.clipboard);
  // The current text clipboard is a global pointer, here to a local object. It has to be set back
  // to null before that object goes out of scope; the checks in between are EXPECTs, which do not
  // leave the test early, so the reset is reached.
  TextClipboard::setCurrent(&clipboard);
  writeFromAnotherThread({"[2026-03-05 09:07:00] INFO - StartXray: core started",
                          "[2026-03-05 09:07:01] ERROR - StartXray failed: Executable not found: xray.exe"},
                         true);
  open();
  // Over "StartXray failed" of the second line.
  app->dragOverText(find::byType<SelectableText>(), 1, 30, 46);
  app->pressControl(LogicalKey::copy);
  EXPECT_EQ(app->clipboardText(), "StartXray failed");
  app->pressControl(LogicalKey::selectAll);
  app->pressControl(LogicalKey::copy);
  // Select all reaches across the line break: both lines are copied exactly as they are shown.
  EXPECT_EQ(app->clipboardText(), shownText());
  TextClipboard::setCurrent(nullptr);
}

TEST_F(LogsScreenTest, ClearingNeedsTheConfirmationAndEmptiesTheFileForEveryWriter) {
  start();
  writeFromAnotherThread({"[2026-03-05 09:07:00] INFO - before"});
  open();
  // Without the line on screen at the start, the later checks that it stays or goes would prove
  // nothing, so the test stops here.
  ASSERT_NE(shownText().find("before"), std::string::npos);

  // A tap beside the dialog closes it without clearing.
  tester().tap(byTooltip("Clear logs"));
  app->settle();
  EXPECT_TRUE(tester().any(text("Clear logs?")));
  // The corner of the 800 by 1200 surface lies outside the dialog, so the tap lands beside it.
  tester().tapAt({5, 5});
  app->settle();
  EXPECT_FALSE(tester().any(text("Clear logs?")));
  EXPECT_NE(shownText().find("before"), std::string::npos);
  tester().tap(byTooltip("Clear logs"));
  app->settle();
  tester().tap(text("Cancel"));
  app->settle();
  EXPECT_NE(shownText().find("before"), std::string::npos);
  // The text on screen could survive a file that had been emptied, so the size of the file itself
  // is checked after the two ways of backing out.
  EXPECT_GT(fileSize(), 0u);

  tester().tap(byTooltip("Clear logs"));
  app->settle();
  tester().tap(text("Clear"));
  app->settle();
  // The file still exists and is empty: file_size() would throw for a missing one.
  EXPECT_EQ(fileSize(), 0u);
  EXPECT_TRUE(tester().any(text("Logs will appear here during connection...")));

  // Two writers go on after the clear, one opening the file anew from its own thread and one
  // through the application's log. Both lines must turn up at the next periodic reload, so
  // clearing may not cut either writer off from the file the viewer reads.
  writeFromAnotherThread({"[2026-03-05 09:08:00] INFO - native after the clear"});
  appLog("application after the clear");
  app->tester.pump(std::chrono::milliseconds(3000));
  app->settle();
  EXPECT_NE(shownText().find("native after the clear"), std::string::npos);
  EXPECT_NE(shownText().find("application after the clear"), std::string::npos);
}

// The file cannot be emptied (a folder now stands in its place): the user is told the logs were
// not cleared, never shown an empty log.
TEST_F(LogsScreenTest, AClearThatCannotWriteTheFileSaysSoAndKeepsTheLines) {
  start();
  writeFromAnotherThread({"[2026-03-05 09:07:00] INFO - before"});
  open();
  ASSERT_NE(shownText().find("before"), std::string::npos);
  // The lines are already on screen when the file is swapped for a folder, which cannot be opened
  // for writing as a file. From here on the clear has to fail.
  std::filesystem::remove(logFile());
  std::filesystem::create_directories(logFile());

  tester().tap(byTooltip("Clear logs"));
  app->settle();
  tester().tap(text("Clear"));
  app->settle();
  EXPECT_EQ(app->shownMessage(), "The logs could not be cleared: the log file could not be written.");
  // Both halves matter: the empty text must not appear and the old line must still be there, since
  // a failed clear leaves the shown lines alone.
  EXPECT_FALSE(tester().any(text("Logs will appear here during connection...")));
  EXPECT_NE(shownText().find("before"), std::string::npos);
  // filesystem::remove also takes away a folder, as long as it is empty.
  std::filesystem::remove(logFile());
}

TEST_F(LogsScreenTest, LeavingStopsTheReloads) {
  start();
  open();
  ASSERT_TRUE(tester().back());
  app->settle();
  EXPECT_FALSE(shown());
  writeFromAnotherThread({"written after the viewer went"});
  // Ten seconds are long enough for three reloads at three-second steps, had the viewer's timer
  // outlived the viewer.
  app->tester.pump(std::chrono::milliseconds(10000));
  app->settle();
  // With the viewer gone there is no text on screen to look at, so the check goes to the log's
  // lines in memory, where a reload from the file would have brought the new line.
  for (const std::string& line : world.log->logs()) {
    EXPECT_EQ(line.find("written after the viewer went"), std::string::npos) << "no reload after leaving";
  }
}

TEST_F(LogsScreenTest, AnUnreadableFileShowsTheErrorViewUntilARetrySucceeds) {
  start();
  // The file has to go first, because create_directory cannot make a folder where a file stands.
  std::filesystem::remove(logFile());
  std::filesystem::create_directory(logFile());  // a folder where the file should be cannot be read
  open();
  EXPECT_TRUE(tester().any(text("Error")));
  EXPECT_TRUE(tester().any(text("Retry")));
  // A reload runs into the same folder in this time. The error view with its Retry button has to
  // stay through it.
  app->tester.pump(std::chrono::milliseconds(3000));
  app->settle();
  EXPECT_TRUE(tester().any(text("Retry"))) << "the periodic reload keeps the error view";

  // The folder must make way before the writer can create a file of that name again.
  std::filesystem::remove(logFile());
  writeFromAnotherThread({"readable again"}, true);
  tester().tap(text("Retry"));
  app->settle();
  EXPECT_FALSE(tester().any(text("Retry")));
  EXPECT_EQ(shownText(), "readable again");
}

// A clipboard that reads as empty and fails every write. The failure arrives through the returned
// future and is not thrown by the call, so it tests the code that waits for the copy to end.
class RefusingClipboard : public platform::Clipboard {
 public:
  Future<std::optional<std::string>> getText() override {
    return Future<std::optional<std::string>>::value(std::nullopt);
  }
  Future<void> setText(std::string) override {
    // The case for the copy looks for pieces of this text: "OpenClipboard failed" must not be
    // shown to the user, and the whole of it must be in the log. A change here has to be made
    // there too.
    return Future<void>::error(std::make_exception_ptr(std::runtime_error("OpenClipboard failed: access denied (5)")));
  }
};

// A failure of the viewer is told in the interface's words, whatever the system said, which
// goes to the log.
class LogFailures;

// One failure and what it must look like in both languages. The test calls arrange on the
// environment before the app is built from it, and act once the app stands. The functions take
// LogFailures, whose parameter is this struct, which is why that class is declared ahead.
struct LogFailureCase {
  const char* name;
  std::function<void(LogFailures&, AppEnvironment&)> arrange;
  std::function<void(LogFailures&)> act;
  const char* english;
  const char* russian;
  // True when the message comes in a bar over the log, false when it takes the log's place. It
  // decides whether the screen is searched for raw text and whether the message's stay is timed.
  bool bar;
  // A part of the failure's own text: never shown.
  const char* raw;
  // The log's line for it.
  const char* log;
};

// Found by googletest through argument-dependent lookup, so a failing case is printed by its name
// and not as the bytes of the struct.
void PrintTo(const LogFailureCase& failure, std::ostream* out) { *out << failure.name; }

// The fixture's members are protected, and the lambdas of the table below are not members of any
// test class. The using declarations in the public part give them access.
class LogFailures : public LogsScreenTest,
                    public ::testing::WithParamInterface<std::tuple<LogFailureCase, const char*>> {
 public:
  using LogsScreenTest::app;
  using LogsScreenTest::logFile;
  using LogsScreenTest::open;
  using LogsScreenTest::tester;
  using LogsScreenTest::world;
};

const LogFailureCase kLogFailures[] = {
    {"TheFileCannotBeRead",
     [](LogFailures&, AppEnvironment&) {},
     [](LogFailures& t) {
       // Done in act, so the app is already built when the folder takes the file's place and only
       // the opening of the viewer meets it.
       std::filesystem::remove(t.logFile());
       std::filesystem::create_directory(t.logFile());  // a folder where the file should be
       t.open();
     },
     "The log file could not be read.", "Не удалось прочитать файл логов.", false, "Cannot read the log file",
     "Reading the log failed: Cannot read the log file"},
    {"TheClipboardRefusesTheCopy",
     [](LogFailures&, AppEnvironment& environment) { environment.services.clipboard = std::make_shared<RefusingClipboard>(); },
     [](LogFailures& t) {
       t.open();
       // Found by its icon, because the case runs in Russian as well and cannot rely on the
       // English tooltip the other tests use.
       t.tester().tap(find::byIcon(Icons::copyAll));
       t.app->settle();
     },
     "The logs could not be copied: the clipboard is not available.",
     "Не удалось скопировать логи: буфер обмена недоступен.", true, "OpenClipboard failed",
     "Copying the log failed: OpenClipboard failed: access denied (5)"},
};

TEST_P(LogFailures, AreToldInTheInterfacesWordsAndLoggedWithTheirReason) {
  const auto& [failure, language] = GetParam();
  // The order counts: the language is set before the environment is made, and arrange changes the
  // environment before it is moved into the app.
  world.platformLocale = {language, ""};
  AppEnvironment environment = world.environment();
  failure.arrange(*this, environment);
  app = std::make_unique<ScreenApp>(world, std::move(environment));
  app->tester.setSurfaceSize({800, 1200});
  failure.act(*this);
  // Made a std::string so that the characters are compared; two const char pointers would be
  // compared by address.
  const std::string wanted = std::string(language) == "ru" ? failure.russian : failure.english;
  // The message may be in the bar or in the viewer itself, and either place satisfies the check.
  EXPECT_TRUE(app->shownMessage() == wanted || tester().any(text(wanted))) << "shown: " << app->shownMessage();
  // Besides the case's own raw text, the words an exception printed as it is would bring along are
  // looked for.
  for (const char* raw : {failure.raw, "Exception", "Error: "}) {
    // A message bar stands over the log, which holds the reason by now.
    if (!failure.bar) EXPECT_FALSE(tester().any(find::textContaining(raw))) << raw;
    EXPECT_EQ(app->shownMessage().find(raw), std::string::npos) << app->shownMessage();
  }
  bool logged = false;
  for (const std::string& line : world.log->logs()) logged |= line.find(failure.log) != std::string::npos;
  EXPECT_TRUE(logged) << "the reason stays in the log";
  if (failure.bar) {
    // After six seconds the bar must still hold the same message.
    app->tester.pump(std::chrono::milliseconds(6000));
    EXPECT_EQ(app->shownMessage(), wanted) << "a failure stays long enough to be read";
  }
}

// Two failures times two languages make four tests.
INSTANTIATE_TEST_SUITE_P(Viewer, LogFailures,
                         ::testing::Combine(::testing::ValuesIn(kLogFailures), ::testing::Values("en", "ru")),
                         [](const ::testing::TestParamInfo<LogFailures::ParamType>& info) {
                           // Joins the case and the language, as in "TheFileCannotBeRead_en". The
                           // names have to be unique within the suite and made of letters, digits
                           // and underscores.
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

}  // namespace
}  // namespace app::testing
