// The Home tab: empty (and scrolled to its end), loading, the server grid (measured, a favourite,
// one selected, one being tested), connected, during smart connect, the first-start prompts, the
// update banner and the update dialog in each of its stages.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/engine/xray_provider.h"
#include "lib/ui/screens/home_screen.h"
#include "lib/ui/widgets/emoji_text.h"
#include "lib/ui/widgets/update_dialog.h"
#include "platform/crypto.h"
#include "tests/gallery/gallery_entries.h"
#include "tests/lib/fixtures/fixture_states.h"
#include "toolkit/async/virtual_time_loop.h"
#include "toolkit/testing/finders.h"

namespace app::gallery {
namespace {

using toolkit::Duration;

toolkit::VirtualTimeLoop& loop() {
  auto* loop = dynamic_cast<toolkit::VirtualTimeLoop*>(toolkit::EventLoop::current());
  if (loop == nullptr) throw std::logic_error("The gallery runs on virtual time");
  return *loop;
}

// Lets work on worker threads (image decoding, files) post its results for a moment of real time.
void letWorkersAnswer() {
  loop().runUntil([] { return false; }, std::chrono::milliseconds(3));
}

// Frames 100 ms apart for `total` of virtual time, timers included.
void runFor(GalleryScreen& s, Duration total) {
  for (Duration spent(0); spent < total; spent += Duration(100)) {
    s.binding().drawFrame();
    loop().runUntilIdle();
    letWorkersAnswer();
    loop().advance(Duration(100));
  }
  s.binding().drawFrame();
  loop().runUntil([] { return false; }, std::chrono::milliseconds(200));
  s.binding().drawFrame();
  loop().runUntilIdle();
}

toolkit::Element& find(GalleryScreen& s, const std::string& key) {
  auto found = toolkit::find::byKey(toolkit::Key(key)).evaluate(*s.binding().rootElement());
  if (found.size() != 1) throw std::runtime_error("Expected one element for key " + key);
  return *found.front();
}

toolkit::Offset centreOf(GalleryScreen& s, const std::string& key) {
  toolkit::RenderBox* box = find(s, key).renderObject();
  if (box == nullptr) throw std::runtime_error("Nothing drawn for key " + key);
  return box->globalRect().center();
}

void tap(GalleryScreen& s, const std::string& key) {
  static int pointer = 100;
  toolkit::PointerEvent event;
  event.pointer = ++pointer;
  event.position = centreOf(s, key);
  event.phase = toolkit::PointerPhase::down;
  s.binding().dispatchPointer(event);
  event.phase = toolkit::PointerPhase::up;
  s.binding().dispatchPointer(event);
  loop().runUntilIdle();
}

// A wheel over the home tab's list.
void scrollHome(GalleryScreen& s, double by) {
  s.binding().dispatchScroll(centreOf(s, "home-scroll"), {0, by});
  s.binding().drawFrame();
  loop().runUntilIdle();
}

XrayProvider& xray(GalleryScreen& s) { return s.page().read<XrayProvider>(); }

ProtocolConfigPtr server(GalleryScreen& s, const std::string& remark) {
  for (const auto& config : xray(s).configs()) {
    if (config->remark() == remark) return config;
  }
  throw std::runtime_error("No server " + remark);
}

const std::string kFrankfurt = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Frankfurt";
const std::string kAmsterdam = "\xF0\x9F\x87\xB3\xF0\x9F\x87\xB1 Amsterdam";

// Every flag shown is its image from the world's emoji service, none the flag as text.
void expectFlagImages(GalleryScreen& s) {
  toolkit::Element& root = *s.binding().rootElement();
  const size_t flags = toolkit::find::byType<FlagImage>().evaluate(root).size();
  const size_t images =
      toolkit::find::descendant(toolkit::find::byType<FlagImage>(), toolkit::find::byType<toolkit::Image>())
          .evaluate(root)
          .size();
  if (flags == 0 || images != flags) {
    throw std::runtime_error(std::to_string(flags - images) + " of " + std::to_string(flags) +
                             " flags are drawn without their image");
  }
}

// The grid after its start: the refresh and its message passed, every server measured.
void measuredGrid(GalleryScreen& s) {
  s.showTab(RootTabsScreenState::kHomeTab);
  runFor(s, std::chrono::seconds(16));
  expectFlagImages(s);
}

// Frankfurt selected and Amsterdam's latency test under way (its server does not answer yet).
void gridWithTest(GalleryScreen& s) {
  measuredGrid(s);
  xray(s).setSelectedConfig(server(s, kFrankfurt));
  s.world().tcp->holding.insert("127.0.0.22");
  scrollHome(s, 520);
  runFor(s, Duration(300));
  tap(s, "latency-test-" + server(s, kAmsterdam)->id());
  runFor(s, Duration(300));
}

void connected(GalleryScreen& s) {
  measuredGrid(s);
  xray(s).setSelectedConfig(server(s, kFrankfurt));
  auto& home = static_cast<HomeScreenState&>(
      static_cast<toolkit::StatefulElement&>(find(s, "home-screen")).state());
  home.onConnectPressed();
  runFor(s, std::chrono::seconds(3));
}

// Smart connect on and pressed; the first server's start is not answered yet.
void smartConnecting(GalleryScreen& s) {
  measuredGrid(s);
  toolkit::unawaited(xray(s).setSmartConnectEnabled(true));
  s.world().plugin.hold("startXray");
  runFor(s, Duration(200));
  tap(s, "connect-orb");
  runFor(s, Duration(700));
}

void firstRunChoice(GalleryScreen& s) {
  runFor(s, Duration(500));
  tap(s, s.world().platformLocale.languageCode == "ru" ? "language-russian" : "language-english");
  runFor(s, Duration(800));
}

// An update the dialog can install: its installer is `installer`, announced as `size` bytes.
AppUpdateInfo installableUpdate(const std::string& installer, int64_t size) {
  AppUpdateInfo info;
  info.version = "1.4.0";
  info.url = "https://quorvel.test/download";
  info.downloadUrl = "https://quorvel.test/Quorvel-1.4.0.exe";
  info.sha256 = platform::sha256Hex(installer);
  info.size = size;
  return info;
}

// A download that answers `status`; with 200 it sends the head (with the body's length when
// `announced`) and the first `sent` bytes of `body`, then ends when `finish`, else waits.
class ScriptedDownload : public platform::HttpClient {
 public:
  struct Script {
    int status = 200;
    std::string body;
    size_t sent = 0;
    bool announced = true;
    bool finish = false;
  };
  explicit ScriptedDownload(Script script) : script_(std::move(script)) {}
  toolkit::Future<platform::HttpResponse> send(platform::HttpRequest, platform::CancelToken) override {
    return waiting_.future();
  }
  toolkit::Future<platform::HttpResponse> stream(platform::HttpRequest request, platform::HttpBodySink sink,
                                                 platform::HttpProgress, platform::CancelToken) override {
    platform::HttpResponse head;
    head.statusCode = script_.status;
    head.url = request.url;
    if (script_.announced) head.headers = {{"content-length", std::to_string(script_.body.size())}};
    if (script_.status != 200 || (sink.onResponse && !sink.onResponse(head))) {
      return toolkit::Future<platform::HttpResponse>::value(head);
    }
    if (sink.onChunk && script_.sent > 0) sink.onChunk(std::string_view(script_.body).substr(0, script_.sent));
    if (script_.finish) return toolkit::Future<platform::HttpResponse>::value(head);
    return waiting_.future();
  }
  void close() override {}

 private:
  Script script_;
  toolkit::Completer<platform::HttpResponse> waiting_;
};

UpdateDialogState& updateDialog(GalleryScreen& s) {
  return static_cast<UpdateDialogState&>(static_cast<toolkit::StatefulElement&>(find(s, "update-dialog")).state());
}

// Frames until `done` holds; the update's folder is made on a worker thread (at most 30 s).
void runUntil(GalleryScreen& s, const std::function<bool()>& done) {
  for (int i = 0; i < 300 && !done(); ++i) {
    s.binding().drawFrame();
    loop().runUntil(done, std::chrono::milliseconds(100));
  }
  if (!done()) throw std::runtime_error("The update dialog did not reach its stage");
  runFor(s, Duration(300));
}

void openUpdate(GalleryScreen& s, AppUpdateInfo info, ScriptedDownload::Script script,
                const std::function<bool(UpdateDialogState&)>& shown, UpdateDialog::BeforeInstall beforeInstall = {}) {
  measuredGrid(s);
  s.world().updateDownloads = std::make_shared<ScriptedDownload>(std::move(script));
  toolkit::unawaited(UpdateDialog::show(s.page(), std::move(beforeInstall), std::move(info)));
  runFor(s, Duration(300));
  runUntil(s, [&] { return shown(updateDialog(s)); });
}

using Stage = UpdateDialogState::Stage;

GALLERY_ENTRIES({
    {"home-empty", "returning", [](GalleryScreen& s) { s.showTab(RootTabsScreenState::kHomeTab); }},
    {"home-empty-end", "returning",
     [](GalleryScreen& s) {
       // Scrolled to its end: the buttons above the floating add button.
       s.showTab(RootTabsScreenState::kHomeTab);
       runFor(s, Duration(300));
       scrollHome(s, 1000);
       runFor(s, Duration(300));
     }},
    {"home-loading", "returning",
     [](GalleryScreen& s) {
       const std::string url = "https://subscriptions.quorvel.test/s/new";
       s.world().http.answer("GET", url, {});
       s.world().http.delay("GET", url, std::chrono::minutes(30));
       toolkit::unawaited(xray(s).addSubscription(url));
       runFor(s, Duration(500));
     }},
    {"home-servers", "home-grid", measuredGrid},
    {"home-servers-grid", "home-grid", gridWithTest},
    {"home-connected", "home-grid", connected},
    {"home-connected-grid", "home-grid",
     [](GalleryScreen& s) {
       connected(s);
       scrollHome(s, 640);
       runFor(s, Duration(300));
     }},
    {"home-smart-connect", "home-grid", smartConnecting},
    {"home-first-run-choice", "empty", firstRunChoice},
    {"home-update-banner", "home-update",
     [](GalleryScreen& s) {
       s.showTab(RootTabsScreenState::kHomeTab);
       runFor(s, std::chrono::seconds(16));
     }},
    // The update banner beneath the first start's language question.
    {"home-update-banner-language", "first-start-update", [](GalleryScreen& s) { runFor(s, Duration(800)); }},
    // A refresh's result: the add button stands above the message bar.
    {"home-message-bar", "home-grid",
     [](GalleryScreen& s) {
       measuredGrid(s);
       tap(s, "home-refresh");
       runFor(s, Duration(500));
     }},
    // A connect without a core beside the program: its reason in a message bar.
    {"home-connect-failed", "home-grid",
     [](GalleryScreen& s) {
       measuredGrid(s);
       s.world().plugin.fail("startXray", "CORE_NOT_FOUND", "Executable not found: xray.exe");
       tap(s, "connect-orb");
       runFor(s, Duration(800));
     }},
    {"update-downloading", "home-grid",
     [](GalleryScreen& s) {
       // No length announced and none known: an indeterminate bar and no figures.
       const std::string installer(300000, 'Q');
       openUpdate(s, installableUpdate(installer, 0), {.body = installer, .sent = 65536, .announced = false},
                  [](UpdateDialogState& d) { return d.received() > 0; });
     }},
    {"update-progress", "home-grid",
     [](GalleryScreen& s) {
       const std::string installer(10485760, 'Q');
       openUpdate(s, installableUpdate(installer, int64_t(installer.size())), {.body = installer, .sent = 5242880},
                  [](UpdateDialogState& d) { return d.received() == 5242880; });
     }},
    {"update-installing", "home-grid",
     [](GalleryScreen& s) {
       const std::string installer(4096, 'Q');
       auto never = std::make_shared<toolkit::Completer<void>>();
       openUpdate(s, installableUpdate(installer, int64_t(installer.size())),
                  {.body = installer, .sent = installer.size(), .finish = true},
                  [](UpdateDialogState& d) { return d.stage() == Stage::installing; },
                  [never] { return never->future(); });
     }},
    {"update-failed", "home-grid",
     [](GalleryScreen& s) {
       openUpdate(s, installableUpdate("installer", 0), {.status = 404},
                  [](UpdateDialogState& d) { return d.stage() == Stage::failed; });
     }},
});

}  // namespace
}  // namespace app::gallery
