/*
 * Tests the updater from download to start against local HTTP servers, real files in a temporary
 * folder and a fake process runner. A download first tries the per-file way: read the manifest,
 * fetch the files that differ, stage them and write a script. When that fails for a reason other
 * than cancelling, it turns to the full installer. Install then starts whichever file came out,
 * after checking it again. The fixture builds the updater on first use, so settings have to be in
 * place before that or be followed by a reset.
 */
#include "lib/updater/app_updater.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/updater/update_script.h"
#include "platform/crypto.h"
#include "platform/process_runner.h"
#include "platform/protected_folder.h"
#include "tests/lib/log_capture.h"
#include "tests/lib/posix/update_test_server.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::UpdateTestServer;

// A file that does not exist reads as an empty string, so comparing it with real content fails the
// check without an exception.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes the parent folders first and replaces a file that is already there.
void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Holds each file step of an updater on its thread until the test lets it go. A step on the loop's
// own thread cannot be held without stopping the loop: it is counted and let through.
class FileStepGate {
 public:
  explicit FileStepGate(std::thread::id loopThread) : loopThread_(loopThread) {}
  ~FileStepGate() { releaseAll(); }

  // Each step off the loop's thread takes the next number and waits until released_ reaches it, so
  // the third step goes on at released_ 3. The wait ends after a minute even so, which turns a
  // stuck test into a failing one.
  void pass() {
    std::unique_lock lock(mutex_);
    if (std::this_thread::get_id() == loopThread_) {
      ++onLoopThread_;
      return;
    }
    const int mine = ++entered_;
    changed_.wait_for(lock, std::chrono::minutes(1), [&] { return released_ >= mine; });
  }
  bool holding() const {
    std::lock_guard lock(mutex_);
    // With two steps entered and one released, the second is still waiting.
    return entered_ > released_;
  }
  void releaseOne() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  void releaseAll() {
    std::lock_guard lock(mutex_);
    // Far above the number of steps a test takes, so later steps pass without waiting too.
    released_ = 1 << 30;
    changed_.notify_all();
  }
  // Counts the steps that ever entered off the loop's thread, including those released since.
  int held() const {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  int onLoopThread() const {
    std::lock_guard lock(mutex_);
    return onLoopThread_;
  }

 private:
  const std::thread::id loopThread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  int released_ = 0;
  int onLoopThread_ = 0;
};

// Digest and size describe the plain content, while gzSize is the compressed size that progress
// totals add up. Updates succeed with the default of 1, so only tests that check progress need the
// real figure.
nlohmann::json manifestEntry(const std::string& path, const std::string& content, int64_t gzSize = 1) {
  return {{"path", path}, {"sha256", platform::sha256Hex(content)}, {"size", content.size()}, {"gz_size", gzSize}};
}

class AppUpdaterTest : public ::testing::Test {
 public:
  AppUpdaterTest() {
    // Clears what an aborted run of the same test may have left. Member initialisers have run by
    // now, so the paths are set.
    fs::remove_all(root_);
    fs::create_directories(app_);
    fs::create_directories(tmp_);
    writeFile(app_ / "Quorvel.exe", "old exe");
    writeFile(app_ / "data" / "same.bin", "unchanged");
  }
  ~AppUpdaterTest() override { fs::remove_all(root_); }

  // Creates the updater on the first call from the fixture's current settings. A test that changes
  // rules, time limits, client or file hook later must reset updater_ first, or the old settings
  // stay in use.
  AppUpdater& updater() {
    if (!updater_) {
      updater_ = std::make_unique<AppUpdater>(AppUpdaterServices{
          .http = *http_, .paths = paths_, .processes = processes_,
          .installerId = "{ID}", .addressRules = rules_, .timeOuts = timeOuts_,
          .beforeFileStep = beforeFileStep_});
    }
    return *updater_;
  }

  template <class T>
  toolkit::Future<T> settle(toolkit::Future<T> future) {
    EXPECT_TRUE(loop_.runUntil([&] { return future.isCompleted(); }));
    // One more run delivers what was queued along with the completion, such as a last progress
    // report.
    loop_.runUntilIdle();
    return future;
  }

  toolkit::Future<fs::path> download(const AppUpdateInfo& info) {
    return settle(updater().download(info, [this](int64_t received, int64_t total) {
      // Reports pile up over all downloads of a test; nothing clears them between two calls.
      progress_.emplace_back(received, total);
    }));
  }

  // A version with a full installer and, when `withManifest`, a manifest beside its files.
  AppUpdateInfo info(bool withManifest) {
    AppUpdateInfo i;
    i.version = "2.0.0";
    i.url = "https://example.net/download";
    i.downloadUrl = server_.url("/installer.exe");
    i.sha256 = platform::sha256Hex(installer_);
    i.size = static_cast<int64_t>(installer_.size());
    if (withManifest) i.manifestUrl = server_.url("/u/manifest.json?sig=1");
    UpdateTestServer::Route r;
    r.body = installer_;
    // Each call sets the installer route anew. A test that wants another answer there has to set
    // its route after calling info().
    server_.route("/installer.exe", r);
    return i;
  }

  // The spaces around the default version are deliberate: updates succeed with them, so the
  // comparison has to ignore surrounding blanks.
  void serveManifest(const std::vector<nlohmann::json>& files, const std::string& version = " 2.0.0 ") {
    UpdateTestServer::Route r;
    nlohmann::json manifest = nlohmann::json::object();
    manifest["version"] = version;
    manifest["files"] = nlohmann::json::array();
    for (const auto& file : files) manifest["files"].push_back(file);
    r.body = manifest.dump();
    server_.route("/u/manifest.json", r);
  }

  // The same version as in info(), so these are the paths the updater is expected to use.
  UpdateFiles files() const { return updateFilesFor(protected_, "2.0.0"); }

  toolkit::VirtualTimeLoop loop_;
  UpdateTestServer server_;
  // Named after the running test, so tests run in parallel processes do not share a folder. The
  // paths below are built from root_ and must stay declared after it.
  fs::path root_ = fs::temp_directory_path() /
                  ("quorvel-updater-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::path app_ = root_ / "app";
  fs::path tmp_ = root_ / "tmp";
  fs::path protected_ = root_ / "machine" / "Quorvel";
  platform::FixedPaths paths_{{.executable = app_ / "Quorvel.exe", .temp = tmp_, .localAppData = root_ / "local",
                               .roamingAppData = root_ / "roaming", .system = root_ / "sys",
                               .machineData = root_ / "machine"}};
  std::shared_ptr<platform::HttpClient> http_ = platform::createHttpClient();
  bool failStarts_ = false;
  // Looks at failStarts_ on each start, so a test can switch it without building a new runner.
  platform::FakeProcessRunner processes_{[this](const platform::ProcessRequest&) {
    if (failStarts_) throw platform::PlatformException("the program could not be started");
    return platform::ProcessResult{};
  }};
  // The test servers speak plain HTTP on the loopback interface, which the updater refuses unless
  // this is set.
  UpdateAddressRules rules_{.allowLoopbackHttp = true};
  UpdateTimeOuts timeOuts_;
  std::function<void()> beforeFileStep_;
  std::unique_ptr<AppUpdater> updater_;
  std::vector<std::pair<int64_t, int64_t>> progress_;
  std::string installer_ = std::string(300000, 'I') + "installer";
};

TEST_F(AppUpdaterTest, PerFileUpdateStagesOnlyChangedFilesAndWritesTheScript) {
  const std::string newExe(20000, 'N');
  const std::string added = "added file";
  const std::string exeDigest = server_.gzFile("/u/", newExe);
  const std::string addedDigest = server_.gzFile("/u/", added);
  const std::string sameDigest = server_.gzFile("/u/", "unchanged");
  const int64_t exeGz = static_cast<int64_t>(testing::gzipBytes(newExe).size());
  const int64_t addedGz = static_cast<int64_t>(testing::gzipBytes(added).size());
  // The size of 100 belongs to a file that is already installed unchanged, so it must not turn up
  // in the progress total.
  serveManifest({manifestEntry("Quorvel.exe", newExe, exeGz), manifestEntry("data/same.bin", "unchanged", 100),
                 manifestEntry("data/new/added.bin", added, addedGz)});
  // The staging folder has to be emptied before use, or this file would remain among the new ones.
  writeFile(files().stagingFolder / "stale.bin", "from an earlier try");

  auto result = download(info(true));

  ASSERT_FALSE(result.hasError());
  EXPECT_EQ(result.get(), files().script);
  EXPECT_EQ(readFile(files().stagingFolder / "Quorvel.exe"), newExe);
  EXPECT_EQ(readFile(files().stagingFolder / "data" / "new" / "added.bin"), added);
  EXPECT_FALSE(fs::exists(files().stagingFolder / "stale.bin"));
  EXPECT_FALSE(fs::exists(files().stagingFolder / "data" / "same.bin"));
  EXPECT_EQ(server_.requests("/u/manifest.json"), 1);
  EXPECT_EQ(server_.requests("/u/" + exeDigest + ".gz"), 1);
  EXPECT_EQ(server_.requests("/u/" + addedDigest + ".gz"), 1);
  EXPECT_EQ(server_.requests("/u/" + sameDigest + ".gz"), 0);
  EXPECT_EQ(server_.requests("/installer.exe"), 0);

  ASSERT_GE(progress_.size(), 2u);
  // The total covers just the two files to fetch and is reported with 0 received before data
  // arrives.
  EXPECT_EQ(progress_.front(), (std::pair<int64_t, int64_t>(0, exeGz + addedGz)));
  EXPECT_EQ(progress_.back(), std::make_pair(exeGz + addedGz, exeGz + addedGz));

  UpdateScriptInputs expected;
  expected.appFolder = app_.string();
  expected.appPid = 4242;
  expected.markerPath = files().failedMarker.string();
  // The script gets the paths with Windows separators, in the manifest's order and without the
  // unchanged file.
  expected.files = {{"Quorvel.exe", exeDigest}, {"data\\new\\added.bin", addedDigest}};
  expected.stagingFolder = files().stagingFolder.string();
  expected.version = "2.0.0";
  expected.installerId = "{ID}";
  // The script starts with a UTF-8 byte order mark; without one Windows PowerShell reads a file in
  // the system's code page, which would garble paths outside ASCII.
  EXPECT_EQ(readFile(files().script), "\xEF\xBB\xBF" + buildUpdateScript(expected));
}

TEST_F(AppUpdaterTest, NothingChangedGivesAScriptWithoutFiles) {
  writeFile(app_ / "Quorvel.exe", "current exe");
  serveManifest({manifestEntry("Quorvel.exe", "current exe", 50), manifestEntry("data/same.bin", "unchanged", 60)});

  auto result = download(info(true));

  ASSERT_FALSE(result.hasError());
  EXPECT_EQ(result.get(), files().script);
  // Nothing has to be fetched, so the sizes 50 and 60 do not count and the single report is 0 of
  // 0. The one request is the manifest's.
  EXPECT_EQ(progress_, (std::vector<std::pair<int64_t, int64_t>>{{0, 0}}));
  EXPECT_TRUE(fs::is_directory(files().stagingFolder));
  EXPECT_TRUE(fs::is_empty(files().stagingFolder));
  EXPECT_NE(readFile(files().script).find("$files = @()\n"), std::string::npos);
  EXPECT_EQ(server_.totalRequests(), 1);
}

TEST_F(AppUpdaterTest, EveryPerFileFailureFallsBackToTheInstaller) {
  // Each case breaks one rule of the per-file way. The download must still succeed, with the
  // installer as its result.
  struct Case {
    const char* name;
    std::function<void(AppUpdaterTest&)> arrange;
  };
  const std::string content = "new content";
  const std::vector<Case> cases = {
      {"checksum mismatch",
       [&](AppUpdaterTest& t) {
         const std::string digest = t.server_.gzFile("/u/", "something else");
         auto entry = manifestEntry("Quorvel.exe", content);
         entry["sha256"] = digest;
         // More than the 8 bytes of "tampered", so the limit on the decoded size cannot be what
         // stops this case.
         entry["size"] = 100;
         t.server_.gzFile("/u/", content);
         // The file served under the entry's digest does not hash to it.
         UpdateTestServer::Route wrong;
         wrong.body = testing::gzipBytes("tampered");
         wrong.chunked = true;
         t.server_.route("/u/" + digest + ".gz", wrong);
         t.serveManifest({entry});
       }},
      {"decoded larger than its size",
       [&](AppUpdaterTest& t) {
         t.server_.gzFile("/u/", content);
         auto entry = manifestEntry("Quorvel.exe", content);
         // The digest is right and only the size is one short, 10 for 11 bytes, so the decoder has
         // to stop at the limit.
         entry["size"] = content.size() - 1;
         t.serveManifest({entry});
       }},
      {"parent segment", [&](AppUpdaterTest& t) {
         // The valid entry for the executable stands beside the bad one, so the case cannot fail
         // merely because the executable is absent. The next two cases do the same.
         t.serveManifest({manifestEntry("Quorvel.exe", "x"), manifestEntry("../evil.dll", "x")});
       }},
      {"device name", [&](AppUpdaterTest& t) {
         // Windows reserves NUL even with an extension and in any folder, so writing there would
         // not create a file.
         t.serveManifest({manifestEntry("Quorvel.exe", "x"), manifestEntry("data/NUL.txt", "x")});
       }},
      {"trailing dot", [&](AppUpdaterTest& t) {
         // Windows drops a trailing dot from a name, so both entries would mean the same file.
         t.serveManifest({manifestEntry("Quorvel.exe", "x"), manifestEntry("Quorvel.exe.", "x")});
       }},
      {"absolute", [&](AppUpdaterTest& t) { t.serveManifest({manifestEntry("/Quorvel.exe", "x")}); }},
      {"bad hash", [&](AppUpdaterTest& t) {
         auto entry = manifestEntry("Quorvel.exe", "x");
         // One digit short of the 64 that a SHA-256 digest has in hex.
         entry["sha256"] = std::string(63, 'a');
         t.serveManifest({entry});
       }},
      {"other version", [&](AppUpdaterTest& t) { t.serveManifest({manifestEntry("Quorvel.exe", "x")}, "2.0.1"); }},
      {"without executable", [&](AppUpdaterTest& t) { t.serveManifest({manifestEntry("data/a.bin", "x")}); }},
      {"manifest missing", [&](AppUpdaterTest&) {}},
      {"compressed file missing",
       [&](AppUpdaterTest& t) { t.serveManifest({manifestEntry("Quorvel.exe", "never served")}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppUpdaterTest& t = *this;
    // A new updater for each case, with no manifest as the starting point; that answer is all the
    // "manifest missing" case needs.
    t.updater_.reset();
    server_.route("/u/manifest.json", {.status = 404});
    // An installer left by the case before would match its digest and be reused without a request,
    // and the count below would not rise.
    fs::remove(files().installer);
    c.arrange(t);
    const int before = server_.requests("/installer.exe");

    auto result = download(info(true));

    ASSERT_FALSE(result.hasError());
    EXPECT_EQ(result.get(), files().installer);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of 300009 bytes.
    EXPECT_TRUE(readFile(files().installer) == installer_);
    EXPECT_EQ(server_.requests("/installer.exe"), before + 1);
  }
}

TEST_F(AppUpdaterTest, FilesComeOnlyFromTheManifestsOriginAfterRedirects) {
  // Serves the same compressed file as the manifest's server would, from another port.
  UpdateTestServer elsewhere;
  const std::string newExe = "new exe";
  struct Case {
    const char* name;
    std::string redirectTo;
    fs::path expected;
  };
  // The digest names the file on both servers, so content alone cannot tell them apart; the
  // address reached in the end has to decide.
  const std::string digest = platform::sha256Hex(newExe);
  const std::vector<Case> cases = {
      {"same origin", server_.url("/u/moved/" + digest + ".gz"), files().script},
      {"other port", elsewhere.url("/u/" + digest + ".gz"), files().installer},
  };
  server_.gzFile("/u/moved/", newExe);
  elsewhere.gzFile("/u/", newExe);
  serveManifest({manifestEntry("Quorvel.exe", newExe)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    updater_.reset();
    server_.route("/u/" + digest + ".gz", {.status = 302, .location = c.redirectTo});
    const int askedElsewhere = elsewhere.totalRequests();

    auto result = download(info(true));

    ASSERT_FALSE(result.hasError());
    EXPECT_EQ(result.get(), c.expected);
    // The redirect is followed, so the other server is asked once, but its file is not accepted
    // although the content matches.
    EXPECT_EQ(elsewhere.totalRequests() - askedElsewhere, c.expected == files().installer ? 1 : 0);
  }
}

TEST_F(AppUpdaterTest, EachStepLeavesItsOutcomeInTheLogWithoutAddressesOrTokens) {
  const std::string token = "SECRET-TOKEN-4711";
  const std::string newExe = "new exe";
  // What follows the download: nothing, an install, or an install after the file on disk was
  // overwritten.
  enum class Then { stop, install, installChanged };
  struct Case {
    const char* name;
    std::function<void(AppUpdaterTest&, AppUpdateInfo&)> arrange;
    Then then;
    std::vector<std::string> traces;
  };
  const std::vector<Case> cases = {
      {"a file that does not match, then no installer",
       [&](AppUpdaterTest& t, AppUpdateInfo&) {
         const auto entry = manifestEntry("Quorvel.exe", newExe);
         UpdateTestServer::Route tampered;
         // Valid gzip data whose content does not hash to the digest in the address, so it is the
         // checksum that fails and not the decoding.
         tampered.body = testing::gzipBytes("old exe");
         t.server_.route("/u/" + entry["sha256"].get<std::string>() + ".gz", tampered);
         t.serveManifest({entry});
         t.server_.route("/installer.exe", {.status = 404});
       },
       Then::stop,
       {"files that differ from the installed ones: 1 of 1",
        "per-file update failed (checksum mismatch: Quorvel.exe); downloading the full installer",
        "installer download failed: HTTP 404"}},
      {"an installer that does not match",
       [](AppUpdaterTest&, AppUpdateInfo& i) {
         // Without a manifest address the updater goes straight to the installer, whose digest of
         // zeros cannot match.
         i.manifestUrl.clear();
         i.sha256 = std::string(64, '0');
       },
       Then::stop, {"installer download failed: checksum mismatch"}},
      {"the script starts",
       [&](AppUpdaterTest& t, AppUpdateInfo&) {
         t.server_.gzFile("/u/", newExe);
         t.serveManifest({manifestEntry("Quorvel.exe", newExe)});
       },
       Then::install, {"changed files downloaded and checked (1), update script written", "update script started"}},
      {"the installer starts", [](AppUpdaterTest&, AppUpdateInfo& i) { i.manifestUrl.clear(); }, Then::install,
       {"installer downloaded and checked", "installer started"}},
      {"the installer is changed before it starts", [](AppUpdaterTest&, AppUpdateInfo& i) { i.manifestUrl.clear(); },
       Then::installChanged, {"installer not started: checksum mismatch"}},
      {"the installer cannot be started",
       [](AppUpdaterTest& t, AppUpdateInfo& i) {
         i.manifestUrl.clear();
         t.failStarts_ = true;
       },
       Then::install, {"installer not started: the program could not be started"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    updater_.reset();
    failStarts_ = false;
    fs::remove(files().installer);
    server_.route("/u/manifest.json", {.status = 404});
    auto i = info(true);
    // Both addresses carry the token, so a log line that quoted either of them would be caught
    // below.
    i.downloadUrl += "?token=" + token;
    i.manifestUrl = server_.url("/u/manifest.json?token=" + token);
    c.arrange(*this, i);
    // Made after the setup and destroyed at the end of each pass, so it holds the lines of this
    // case alone.
    testing::LogCapture logs;

    auto result = download(i);
    if (c.then != Then::stop) {
      ASSERT_FALSE(result.hasError());
      // Overwrites the file between its check and its start, which the second check in install has
      // to notice.
      if (c.then == Then::installChanged) writeFile(result.get(), "swapped");
      settle(updater().install(result.get()));
    }

    for (const auto& trace : c.traces) {
      EXPECT_TRUE(logs.contains(trace)) << trace << "\n" << ::testing::PrintToString(logs.lines);
    }
    for (const auto& line : logs.lines) {
      // Holds for each captured line, failures included, where quoting the address would be
      // tempting.
      EXPECT_EQ(line.find(token), std::string::npos) << line;
      EXPECT_EQ(line.find("127.0.0.1"), std::string::npos) << line;
    }
  }
}

TEST_F(AppUpdaterTest, FileStepsLeaveTheLoopFree) {
  const std::string newExe(5000, 'N');
  enum class Then { stop, install };
  struct Case {
    const char* name;
    std::function<void(AppUpdaterTest&, AppUpdateInfo&)> arrange;
    Then then;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"per-file update, then the script",
       [&](AppUpdaterTest& t, AppUpdateInfo&) {
         t.server_.gzFile("/u/", newExe);
         t.serveManifest({manifestEntry("Quorvel.exe", newExe)});
       },
       Then::install, false},
      {"installer, then its start", [](AppUpdaterTest&, AppUpdateInfo& i) { i.manifestUrl.clear(); }, Then::install,
       false},
      {"an installer that does not match is removed",
       [](AppUpdaterTest&, AppUpdateInfo& i) {
         i.manifestUrl.clear();
         i.sha256 = std::string(64, '0');
       },
       Then::stop, true},
      {"a missing installer",
       [](AppUpdaterTest& t, AppUpdateInfo& i) {
         i.manifestUrl.clear();
         t.server_.route("/installer.exe", {.status = 404});
       },
       Then::stop, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop runs on this thread, so the gate can tell a file step done there from one done on a
    // worker.
    auto gate = std::make_shared<FileStepGate>(std::this_thread::get_id());
    // The hook owns a share of the gate, so a worker can still reach it. It is set before the
    // reset, because the next updater takes the hook that is in place when it is built.
    beforeFileStep_ = [gate] { gate->pass(); };
    updater_.reset();
    fs::remove(files().installer);
    auto i = info(true);
    c.arrange(*this, i);

    // Each held step is let go only after the loop answered a task posted while it was held.
    auto drive = [&](auto future) {
      while (true) {
        // Stops at whichever comes first, the end of the work or a step waiting at the gate. If
        // nothing waits, there is nothing more to release.
        EXPECT_TRUE(loop_.runUntil([&] { return future.isCompleted() || gate->holding(); }));
        if (!gate->holding()) break;
        bool answered = false;
        // The worker is stuck in the gate here, so this task can run only if the loop is not
        // waiting for the file step.
        loop_.post([&] { answered = true; });
        EXPECT_TRUE(loop_.runUntil([&] { return answered; }));
        gate->releaseOne();
      }
      return settle(future);
    };
    auto downloaded = drive(updater().download(i, [](int64_t, int64_t) {}));
    EXPECT_EQ(downloaded.hasError(), c.fails);
    if (c.then == Then::install && !downloaded.hasError()) {
      // The runner keeps its requests over all cases, so the check is on the difference.
      const size_t started = processes_.requests().size();
      EXPECT_FALSE(drive(updater().install(downloaded.get())).hasError());
      EXPECT_EQ(processes_.requests().size(), started + 1);
    }
    if (c.fails) EXPECT_FALSE(fs::exists(files().installer));

    EXPECT_EQ(gate->onLoopThread(), 0) << "file steps run on the loop's thread";
    // Without this the check above would also pass if the hook were never called.
    EXPECT_GE(gate->held(), 3);
  }
}

TEST_F(AppUpdaterTest, FailureMarkerSkipsTheManifest) {
  serveManifest({manifestEntry("Quorvel.exe", "x")});
  // The marker tells of an earlier per-file update that failed, so the same version goes directly
  // to the installer although a manifest is served.
  writeFile(files().failedMarker, "failed");

  auto result = download(info(true));

  ASSERT_FALSE(result.hasError());
  EXPECT_EQ(result.get(), files().installer);
  EXPECT_EQ(server_.requests("/u/manifest.json"), 0);
}

TEST_F(AppUpdaterTest, InstallerWithAnnouncedLengthReportsIt) {
  auto i = info(false);
  // Deliberately wrong: the length the server announces must win over the 5 given here, so the
  // last report shows 300009 of 300009.
  i.size = 5;

  auto result = download(i);

  ASSERT_FALSE(result.hasError());
  EXPECT_TRUE(readFile(files().installer) == installer_);
  const auto total = static_cast<int64_t>(installer_.size());
  EXPECT_EQ(progress_.back(), std::make_pair(total, total));
}

TEST_F(AppUpdaterTest, InstallerWithoutLengthReportsTheInfoSize) {
  auto i = info(false);
  UpdateTestServer::Route r;
  r.body = installer_;
  // A chunked answer announces no length, so the total falls back to the size in the info, here 0,
  // while the received count still climbs to the full length.
  r.chunked = true;
  server_.route("/installer.exe", r);
  i.size = 0;

  auto result = download(i);

  ASSERT_FALSE(result.hasError());
  for (const auto& [received, total] : progress_) EXPECT_EQ(total, 0);
  EXPECT_EQ(progress_.back().first, static_cast<int64_t>(installer_.size()));
}

TEST_F(AppUpdaterTest, CachedInstallerIsReusedWithoutARequest) {
  const auto i = info(false);
  // Its digest matches the info, so the download ends with a single report of the full size and no
  // request.
  writeFile(files().installer, installer_);

  auto result = download(i);

  ASSERT_FALSE(result.hasError());
  EXPECT_EQ(result.get(), files().installer);
  EXPECT_EQ(progress_, (std::vector<std::pair<int64_t, int64_t>>{{i.size, i.size}}));
  EXPECT_EQ(server_.totalRequests(), 0);
}

TEST_F(AppUpdaterTest, InstallerFailuresDeleteThePartialFile) {
  {
    auto i = info(false);
    i.sha256 = std::string(64, '0');
    auto result = download(i);
    ASSERT_TRUE(result.hasError());
    try {
      // Rethrowing lets the catch check the type as well as the text; an error of another type
      // escapes and fails the test.
      std::rethrow_exception(result.errorPtr());
    } catch (const UpdateFormatError& e) {
      EXPECT_EQ(std::string(e.what()), "checksum mismatch");
    }
    // A file that failed its check must not stay under the installer's name, where a later start
    // could pick it up.
    EXPECT_FALSE(fs::exists(files().installer));
  }
  {
    auto i = info(false);
    server_.route("/installer.exe", {.status = 404});
    auto result = download(i);
    ASSERT_TRUE(result.hasError());
    try {
      std::rethrow_exception(result.errorPtr());
    } catch (const UpdateHttpError& e) {
      EXPECT_EQ(std::string(e.what()), "HTTP 404");
    }
    EXPECT_FALSE(fs::exists(files().installer));
  }
}

TEST_F(AppUpdaterTest, RefusesPlainHttpAndOddVersionsWithoutARequest) {
  rules_.allowLoopbackHttp = false;
  auto plain = download(info(true));
  EXPECT_TRUE(plain.hasError());
  EXPECT_THROW(std::rethrow_exception(plain.errorPtr()), UpdateHttpError);

  // The updater took the rules when it was built, so the change below has no effect without a new
  // one.
  updater_.reset();
  rules_.allowLoopbackHttp = true;
  auto i = info(true);
  // The version becomes part of file names, so path parts in it would lead out of the update
  // folder. It has to be refused before the first request, as the zero count confirms.
  i.version = "2.0.0\\..\\..\\x";
  auto odd = download(i);
  EXPECT_THROW(std::rethrow_exception(odd.errorPtr()), UpdateFormatError);
  EXPECT_EQ(server_.totalRequests(), 0);
}

TEST_F(AppUpdaterTest, CancelDuringPerFileDownloadEndsWithoutInstaller) {
  // Content that does not compress away, so that its download takes several chunks.
  std::string noisy;
  // A fixed seed gives the same bytes in each run. The unsigned product wraps at 32 bits, and the
  // top byte of each step is taken.
  uint32_t seed = 12345;
  for (int k = 0; k < 200000; ++k) {
    seed = seed * 1103515245u + 12345u;
    noisy += static_cast<char>(seed >> 24);
  }
  server_.gzFile("/u/", noisy, /*hold=*/true);
  serveManifest({manifestEntry("Quorvel.exe", noisy)});

  auto future = updater().download(info(true), [](int64_t, int64_t) {});
  // Waits until the server holds the transfer midway, so the cancel meets a download that is under
  // way.
  ASSERT_TRUE(loop_.runUntil([&] { return server_.holding(); }));
  updater().cancel();
  future = settle(future);

  ASSERT_TRUE(future.hasError());
  EXPECT_THROW(std::rethrow_exception(future.errorPtr()), UpdateCancelled);
  // Cancelling is the one per-file failure that must not fall back to the installer.
  EXPECT_EQ(server_.requests("/installer.exe"), 0);
}

TEST_F(AppUpdaterTest, CancelDuringInstallerDownloadDeletesThePartialFile) {
  auto i = info(false);
  UpdateTestServer::Route r;
  r.body = installer_;
  r.holdAfterFirst = true;
  // Set after info(), which would otherwise put back the answer that is not held.
  server_.route("/installer.exe", r);

  auto future = updater().download(i, [](int64_t, int64_t) {});
  ASSERT_TRUE(loop_.runUntil([&] { return server_.holding(); }));
  updater().cancel();
  future = settle(future);

  ASSERT_TRUE(future.hasError());
  EXPECT_THROW(std::rethrow_exception(future.errorPtr()), UpdateCancelled);
  EXPECT_FALSE(fs::exists(files().installer));
  // The updater stays cancelled after the download has ended.
  EXPECT_TRUE(updater().isCancelled());
}

TEST_F(AppUpdaterTest, InstallStartsOnlyCheckedFiles) {
  auto result = download(info(false));
  ASSERT_FALSE(result.hasError());

  auto started = settle(updater().install(result.get()));
  ASSERT_FALSE(started.hasError());
  EXPECT_EQ(started.get(), InstallStartResult::started);
  ASSERT_EQ(processes_.requests().size(), 1u);
  EXPECT_EQ(processes_.requests()[0].program, files().installer);
  // The installer runs without windows or a restart and is pointed at the folder of the running
  // program, so it updates that copy.
  EXPECT_EQ(processes_.requests()[0].arguments,
            (std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/DIR=" + app_.string()}));

  // A file this updater did not check, or one changed since, never runs.
  writeFile(tmp_ / "other.exe", "x");
  EXPECT_TRUE(settle(updater().install(tmp_ / "other.exe")).hasError());
  // This path passed its check earlier, but its content has changed since, so the earlier result
  // must not count.
  writeFile(files().installer, "swapped");
  EXPECT_TRUE(settle(updater().install(files().installer)).hasError());
  // Still one request, that of the first install: neither refused file reached the runner.
  EXPECT_EQ(processes_.requests().size(), 1u);
}

TEST_F(AppUpdaterTest, InstallRunsTheScriptThroughSystemPowerShell) {
  writeFile(app_ / "Quorvel.exe", "current exe");
  serveManifest({manifestEntry("Quorvel.exe", "current exe")});
  auto result = download(info(true));
  ASSERT_FALSE(result.hasError());

  auto started = settle(updater().install(result.get()));

  ASSERT_FALSE(started.hasError());
  ASSERT_EQ(processes_.requests().size(), 1u);
  // The full path is built from the system folder and not looked up by name, so a program of the
  // same name elsewhere is not started.
  EXPECT_EQ(processes_.requests()[0].program, root_ / "sys" / "WindowsPowerShell" / "v1.0" / "powershell.exe");
  EXPECT_EQ(processes_.requests()[0].arguments.back(), files().script.string());
}

TEST_F(AppUpdaterTest, CleanupLeftoversRemovesUpdateEntries) {
  writeFile(files().installer, "x");
  writeFile(files().stagingFolder / "a" / "b", "x");
  writeFile(files().failedMarker, "failed");
  const UpdateFiles earlier = updateFilesFor(tmp_, "1.0.0");  // staged by a version before
  writeFile(earlier.installer, "x");
  writeFile(earlier.stagingFolder / "a", "x");
  writeFile(tmp_ / "Quorvel-update.log", "x");

  auto done = settle(AppUpdater::cleanupLeftovers(paths_));

  EXPECT_FALSE(done.hasError());
  EXPECT_FALSE(fs::exists(files().installer));
  EXPECT_FALSE(fs::exists(files().stagingFolder));
  // The marker has to survive the cleanup, since it is what keeps the next download of that
  // version away from the per-file way.
  EXPECT_TRUE(fs::exists(files().failedMarker));
  EXPECT_FALSE(fs::exists(earlier.installer));
  EXPECT_FALSE(fs::exists(earlier.stagingFolder));
  // The update log stays too, although it lies in the folder that is being cleaned.
  EXPECT_TRUE(fs::exists(tmp_ / "Quorvel-update.log"));
}

TEST_F(AppUpdaterTest, StagesOnlyInAFolderNoOtherUserMayChange) {
  // Another user's program made the folder first, open to all, with a file of its own in it.
  fs::create_directories(protected_);
  // Set explicitly, because the process's umask may have narrowed the rights at creation.
  fs::permissions(protected_, fs::perms::all);
  writeFile(protected_ / "Quorvel-update-2.0.0-files" / "Quorvel.exe", "planted");
  writeFile(app_ / "Quorvel.exe", "current exe");
  serveManifest({manifestEntry("Quorvel.exe", "current exe")});

  auto result = download(info(true));

  ASSERT_FALSE(result.hasError());
  EXPECT_EQ(result.get().parent_path(), protected_);
  EXPECT_TRUE(platform::isProtectedFolder(protected_));
  // The installed executable already matches the manifest, so nothing is staged, and a file found
  // here could only be the planted one.
  EXPECT_FALSE(fs::exists(files().stagingFolder / "Quorvel.exe"));
  int movedAside = 0;
  // Each match adds one. The old folder is renamed and not reused, and a new one takes its place.
  for (const auto& entry : fs::directory_iterator(protected_.parent_path()))
    movedAside += entry.path().filename().string().starts_with("Quorvel.untrusted-");
  EXPECT_EQ(movedAside, 1);
  // The updater must not fall back to the temporary folder when it finds the protected one in this
  // state.
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(AppUpdaterTest, StalledDownloadsEndAfterTheIdleTime) {
  // Has to be set before the first updater() call, which passes the limits on.
  timeOuts_.idle = std::chrono::milliseconds(300);
  std::string noisy;
  uint32_t seed = 99;
  for (int k = 0; k < 100000; ++k) {
    seed = seed * 1103515245u + 12345u;
    noisy += static_cast<char>(seed >> 24);
  }
  server_.gzFile("/u/", noisy, /*hold=*/true);
  serveManifest({manifestEntry("Quorvel.exe", noisy)});
  // The per-file way stalls and gives way to the installer, which stalls as well.
  auto i = info(true);
  UpdateTestServer::Route held;
  held.body = installer_;
  held.holdAfterFirst = true;
  server_.route("/installer.exe", held);

  auto result = download(i);

  ASSERT_TRUE(result.hasError());
  try {
    std::rethrow_exception(result.errorPtr());
  } catch (const platform::HttpException& e) {
    // The error comes from the installer's stall: the manifest way had already ended, as the one
    // installer request below shows.
    EXPECT_EQ(e.kind(), platform::HttpException::Kind::Timeout);
  }
  EXPECT_EQ(server_.requests("/installer.exe"), 1);
  EXPECT_FALSE(fs::exists(files().installer));
}

TEST_F(AppUpdaterTest, RequestsCarryTheirLimits) {
  writeFile(app_ / "Quorvel.exe", "current exe");
  const std::string manifest = nlohmann::json{{"version", "2.0.0"},
                                              {"files", nlohmann::json::array({manifestEntry("Quorvel.exe", "new exe")})}}
                                   .dump();
  auto fake = std::make_shared<platform::FakeHttpClient>([&](const platform::HttpRequest& r) {
    platform::HttpResponse response;
    response.statusCode = 200;
    // The kind of answer is picked by address, with "manifest" tested first; what matches neither
    // text gets the installer.
    response.body = r.url.find("manifest") != std::string::npos ? manifest
                    : r.url.find(".gz") != std::string::npos ? testing::gzipBytes("new exe")
                                                             : installer_;
    return response;
  });
  http_ = fake;
  auto i = info(true);
  ASSERT_FALSE(download(i).hasError());
  i.manifestUrl.clear();
  // The second download has no manifest address, so it adds just the installer's request to the
  // manifest and the compressed file of the first.
  updater_.reset();
  ASSERT_FALSE(download(i).hasError());

  ASSERT_EQ(fake->requests().size(), 3u);
  const auto& manifestRequest = fake->requests()[0];
  // 4 MiB, or 4194304 bytes.
  EXPECT_EQ(manifestRequest.maxBodyBytes, 4 * 1024 * 1024);
  EXPECT_EQ(manifestRequest.connectTimeout, std::chrono::seconds(15));
  EXPECT_EQ(manifestRequest.timeout, std::chrono::seconds(15));
  for (size_t k = 1; k < 3; ++k) {  // a compressed file, then the installer
    EXPECT_EQ(fake->requests()[k].connectTimeout, std::chrono::seconds(15)) << k;
    EXPECT_EQ(fake->requests()[k].idleTimeout, std::chrono::seconds(30)) << k;
    // Downloads have no overall limit, only one on idle time, so a slow transfer that keeps moving
    // may take as long as it needs.
    EXPECT_FALSE(fake->requests()[k].timeout) << k;
  }
}

TEST_F(AppUpdaterTest, AManifestOverFourMegabytesGivesWayToTheInstaller) {
  writeFile(app_ / "Quorvel.exe", "current exe");
  UpdateTestServer::Route r;
  nlohmann::json manifest = {{"version", "2.0.0"}, {"files", nlohmann::json::array({manifestEntry("Quorvel.exe", "current exe")})}};
  // Trailing blanks are valid JSON, so only the size is wrong. With a shorter body the matching
  // executable would have led to the script.
  r.body = manifest.dump() + std::string(kMaxManifestBytes, ' ');
  server_.route("/u/manifest.json", r);

  auto result = download(info(true));

  ASSERT_FALSE(result.hasError());
  EXPECT_EQ(result.get(), files().installer);
}

}  // namespace
}  // namespace app
