// The update dialog in the running application against a loopback server (allowed through the
// updater's test seam): its stages, its progress text, its cancel and the disconnect before the
// installer or the script starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/ui/widgets/update_dialog.h"
#include "lib/updater/app_updater.h"
#include "lib/updater/protected_work_folder.h"
#include "platform/crypto.h"
#include "tests/lib/home/home_app.h"
#include "tests/lib/posix/update_test_server.h"
#include "toolkit/material/progress.h"

namespace app::testing {
namespace {

namespace fs = std::filesystem;
using fixtures::FixtureWorld;
using std::chrono::milliseconds;
using toolkit::Key;
using toolkit::find::byKey;

// The members depend on their order: world is built first, app takes it by reference, and both
// outlive the dialog's future. Tests set a route on the server, open the dialog, then draw frames
// through until() while the download runs.
class UpdateDialogRun : public ::testing::Test {
 protected:
  // Passing world through arranged() applies the state, the HTTP client and the address rule
  // before the application is constructed from it.
  UpdateDialogRun() : app(arranged(world)) {}
  static FixtureWorld& arranged(FixtureWorld& w) {
    fixtures::applyFixtureState(w, "returning");
    w.updateDownloads = platform::createHttpClient();
    w.updateAddressRules = {.allowLoopbackHttp = true};
    return w;
  }

  // The processes started, leaving out the settings tab's start-at-log-on query.
  std::vector<platform::ProcessRequest> starts() const {
    std::vector<platform::ProcessRequest> found;
    for (const auto& request : world.processes->requests()) {
      if (request.program.filename() != "schtasks.exe") found.push_back(request);
    }
    return found;
  }

  // Opens the dialog for `info`; its callback records that it ran before anything started.
  void open(const AppUpdateInfo& info) {
    // Counts the processes already started at the moment of the call. The counter begins at -1, so
    // 0 means the callback ran before a start, while -1 means it never ran. The returned future is
    // already complete, so the install goes on without waiting.
    UpdateDialog::BeforeInstall callback = [this] {
      startsBeforeCallback = int(starts().size());
      ++callbacks;
      return toolkit::Future<void>::value();
    };
    closed = UpdateDialog::show(app.anyPage(), callback, info);
    app.tester.pump();
  }
  UpdateDialogState& dialog() { return app.tester.state<UpdateDialogState>(byKey(Key("update-dialog"))); }
  bool open() { return app.tester.any(byKey(Key("update-dialog"))); }
  // Frames while real downloads run, until `done` holds (at most half a minute).
  void until(const std::function<bool()>& done) {
    // Every poll draws a frame, since the dialog moves on only as the loop and the widgets run.
    // The last pump shows the state that ended the wait, so checks after it read a current frame.
    ASSERT_TRUE(app.tester.loop().runUntil(
        [&] {
          app.tester.pump();
          return done();
        },
        std::chrono::seconds(30)));
    app.tester.pump();
  }
  // The digest comes from the body given here, not from what the route serves; a test gets a
  // mismatch by passing different texts. A size of 0 stands for a length that is not known.
  AppUpdateInfo installerInfo(const std::string& body, int64_t size) {
    AppUpdateInfo info;
    info.version = "2.0.0";
    info.url = "https://quorvel.test/download";
    info.downloadUrl = server.url("/Quorvel-2.0.0.exe");
    info.sha256 = platform::sha256Hex(body);
    info.size = size;
    return info;
  }
  // An empty value is the indeterminate bar; otherwise it is a fraction from 0 to 1.
  std::optional<double> barValue() {
    return app.tester.widget<toolkit::LinearProgressIndicator>(byKey(Key("update-progress"))).options.value;
  }

  FixtureWorld world;
  HomeApp app;
  UpdateTestServer server;
  toolkit::Future<void> closed;
  int callbacks = 0;
  int startsBeforeCallback = -1;
};

TEST_F(UpdateDialogRun, NoAnnouncedLengthKeepsTheBarIndeterminateThenTheInstallerStartsAfterTheCallback) {
  const std::string installer(300000, 'I');
  UpdateTestServer::Route route;
  route.body = installer;
  // Chunked transfer sends no Content-Length, and the info below gives size 0, so the dialog has
  // no total from either source.
  route.chunked = true;
  // The server stops after the first piece until release(), which keeps the dialog in its
  // downloading stage for as long as the checks need.
  route.holdAfterFirst = true;
  server.route("/Quorvel-2.0.0.exe", route);
  open(installerInfo(installer, 0));
  until([&] { return server.holding(); });
  until([&] { return dialog().received() > 0; });
  EXPECT_TRUE(app.shows("Update to 2.0.0"));
  EXPECT_TRUE(app.shows("Downloading the update\u2026"));
  EXPECT_EQ(dialog().total(), 0);
  EXPECT_EQ(barValue(), std::nullopt) << "indeterminate";
  EXPECT_FALSE(app.tester.any(byKey(Key("update-size"))));

  server.release();
  // The recorded exit code is the last step of a successful update, so by then the callback and
  // the process start can both be checked.
  until([&] { return !world.exitCodes.empty(); });
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(startsBeforeCallback, 0) << "the callback runs before the installer starts";
  const std::vector<platform::ProcessRequest> started = starts();
  ASSERT_EQ(started.size(), 1u);
  const auto& start = started.front();
  EXPECT_NE(start.arguments.end(), std::find(start.arguments.begin(), start.arguments.end(), "/VERYSILENT"));
  EXPECT_EQ(world.exitCodes, (std::vector<int>{0}));
  EXPECT_EQ(dialog().stage(), UpdateDialogState::Stage::installing);
  EXPECT_TRUE(app.shows("VPN is off. Quorvel will close and reopen by itself in about a minute."));
  EXPECT_FALSE(app.tester.any(byKey(Key("update-cancel")))) << "no buttons while installing";
}

TEST_F(UpdateDialogRun, EscapeClosesTheDialogInNoStageAndTheUpdateGoesOn) {
  const std::string installer(300000, 'E');
  UpdateTestServer::Route route;
  route.body = installer;
  route.chunked = true;
  route.holdAfterFirst = true;
  server.route("/Quorvel-2.0.0.exe", route);
  // Stands for a disconnect that takes time: the callback hands out a future that stays open until
  // the test completes it, which holds the dialog between the callback and the installer's start.
  toolkit::Completer<void> disconnected;
  UpdateDialog::BeforeInstall callback = [&] {
    ++callbacks;
    return disconnected.future();
  };
  closed = UpdateDialog::show(app.anyPage(), callback, installerInfo(installer, 0));
  until([&] { return dialog().received() > 0; });
  app.pressEscape();
  ASSERT_TRUE(open()) << "downloading";
  EXPECT_FALSE(closed.isCompleted());

  server.release();
  until([&] { return callbacks == 1; });
  // The stage is already installing while the disconnect is pending, so this Escape falls in the
  // gap before any process has started.
  ASSERT_EQ(dialog().stage(), UpdateDialogState::Stage::installing);
  app.pressEscape();
  ASSERT_TRUE(open()) << "installing, after the disconnect began";
  disconnected.complete();
  until([&] { return !world.exitCodes.empty(); });
  EXPECT_EQ(starts().size(), 1u) << "the installer starts: the updater was not cancelled";
  EXPECT_EQ(world.exitCodes, (std::vector<int>{0}));
}

TEST_F(UpdateDialogRun, EscapeLeavesTheFailedStageOpenUntilAButtonCloses) {
  UpdateTestServer::Route route;
  route.body = "tampered";
  server.route("/Quorvel-2.0.0.exe", route);
  // The size of 8 matches the served "tampered", so only the digest, taken from "the real one",
  // can make the download fail.
  open(installerInfo("the real one", 8));
  until([&] { return dialog().stage() == UpdateDialogState::Stage::failed; });
  app.pressEscape();
  ASSERT_TRUE(open());
  app.tapKey("update-close");
  EXPECT_FALSE(open());
}

// The body is 10 x 1048576 bytes and goes out in pieces of half that. After the first piece the
// bar stands at 5242880 / 10485760 = 0.5 and the text reads 5.0 of 10.0, a megabyte being 1048576
// bytes.
TEST_F(UpdateDialogRun, HalfReceivedShowsHalfABarAndTheMegabytesWithOneDecimal) {
  const std::string installer(10485760, 'Q');
  UpdateTestServer::Route route;
  route.body = installer;
  route.holdAfterFirst = true;
  route.chunkSize = 5242880;
  server.route("/Quorvel-2.0.0.exe", route);
  open(installerInfo(installer, 10485760));
  until([&] { return dialog().received() >= 5242880; });
  EXPECT_EQ(dialog().total(), 10485760);
  ASSERT_TRUE(barValue());
  EXPECT_NEAR(*barValue(), 0.5, 1e-9);
  EXPECT_EQ(app.tester.textOf(byKey(Key("update-size"))), "5.0 of 10.0 MB");
  app.tapKey("update-cancel");
  EXPECT_FALSE(open());
  // Lets the held response go on after the cancel, so the server is not left waiting when the
  // fixture is torn down.
  server.release();
}

TEST_F(UpdateDialogRun, APerFileUpdateWithoutChangesGoesStraightToInstallingAndStartsTheScript) {
  const fs::path exe = world.paths->executablePath();
  // The installed file gets the same 11 bytes that the manifest describes by digest and size, so
  // the comparison finds nothing to fetch.
  std::ofstream(exe, std::ios::binary) << "current exe";
  nlohmann::json manifest = {{"version", "2.0.0"},
                             {"files", {{{"path", "Quorvel.exe"},
                                         {"sha256", platform::sha256Hex("current exe")},
                                         {"size", 11},
                                         {"gz_size", 40}}}}};
  UpdateTestServer::Route route;
  route.body = manifest.dump();
  server.route("/u/manifest.json", route);
  AppUpdateInfo info = installerInfo("unused", 0);
  // A manifest address selects the per-file update; the installer's address stays in the info, and
  // the request count of 0 below proves it was not used.
  info.manifestUrl = server.url("/u/manifest.json");
  open(info);
  // Failure also ends the wait, so a broken update shows in the next check at once and not after
  // the full timeout.
  until([&] { return !world.exitCodes.empty() || dialog().stage() == UpdateDialogState::Stage::failed; });
  EXPECT_EQ(world.exitCodes, (std::vector<int>{0}));
  EXPECT_EQ(server.requests("/Quorvel-2.0.0.exe"), 0);
  const std::vector<platform::ProcessRequest> started = starts();
  ASSERT_EQ(started.size(), 1u);
  const auto& start = started.front();
  // The per-file path starts a script, recognised by the last four characters of its last
  // argument; the installer path is recognised by /VERYSILENT.
  EXPECT_EQ(start.arguments.back().substr(start.arguments.back().size() - 4), ".ps1");
  EXPECT_EQ(callbacks, 1);
}

TEST_F(UpdateDialogRun, CancelClosesAtOnceWithoutAFailureAndTheHalfInstallerGoes) {
  const std::string installer(400000, 'C');
  UpdateTestServer::Route route;
  route.body = installer;
  route.chunked = true;
  route.holdAfterFirst = true;
  server.route("/Quorvel-2.0.0.exe", route);
  open(installerInfo(installer, int64_t(installer.size())));
  until([&] { return dialog().received() > 0; });
  // Built with the updater's own path helpers, so the test follows the file if the work folder or
  // its naming changes.
  const fs::path partial =
      updateFilesFor(protectedWorkFolderPath(world.paths->machineDataDir()), "2.0.0").installer;
  EXPECT_TRUE(fs::exists(partial));
  app.tapKey("update-cancel");
  EXPECT_FALSE(open()) << "closed at once";
  EXPECT_TRUE(closed.isCompleted());
  server.release();
  // The dialog closes before the clean-up is done, so the removal of the partial file is awaited
  // separately.
  ASSERT_TRUE(app.tester.loop().runUntil([&] { return !fs::exists(partial); }, std::chrono::seconds(30)));
  // Half a second of further frames gives a late callback, process start or exit the chance to
  // appear before the checks that none came.
  app.tester.pump(milliseconds(500));
  EXPECT_EQ(callbacks, 0);
  EXPECT_TRUE(starts().empty());
  EXPECT_TRUE(world.exitCodes.empty());
}

TEST_F(UpdateDialogRun, AnInstallerOfAnotherDigestFailsAndTheSiteIsOffered) {
  UpdateTestServer::Route route;
  route.body = "tampered";
  server.route("/Quorvel-2.0.0.exe", route);
  open(installerInfo("the real one", 8));
  until([&] { return dialog().stage() == UpdateDialogState::Stage::failed; });
  EXPECT_TRUE(app.shows("Could not download the update. You can download it from the website."));
  EXPECT_EQ(callbacks, 0);
  app.tapKey("update-close");
  EXPECT_FALSE(open());
  // The failed stage only offers the website; closing it with this button opens no address.
  EXPECT_TRUE(world.urls->launched().empty());
}

}  // namespace
}  // namespace app::testing
