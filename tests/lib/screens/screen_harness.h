// The whole application on virtual time over a fixture world, with a page pushed on the current
// tab, for the tests of the subscription, configuration, log, about and legal screens.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "lib/engine/xray_provider.h"
#include "platform/http_client.h"
#include "tests/lib/shell/app_harness.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/widgets/editable_text.h"

namespace app::testing {

// Requests to 127.0.0.1 go to the system's HTTP client (a real server in the test), all others
// to the fixture's scripted table. `timeoutCap` shortens every time-out a request asks for.
class LoopbackHttpClient : public platform::HttpClient {
 public:
  LoopbackHttpClient(std::shared_ptr<platform::HttpClient> scripted, std::chrono::milliseconds timeoutCap)
      : scripted_(std::move(scripted)), real_(platform::createHttpClient()), cap_(timeoutCap) {}

  toolkit::Future<platform::HttpResponse> send(platform::HttpRequest request, platform::CancelToken cancel = {}) override {
    if (!isLoopback(request.url)) return scripted_->send(std::move(request), std::move(cancel));
    return real_->send(capped(std::move(request)), std::move(cancel));
  }
  toolkit::Future<platform::HttpResponse> stream(platform::HttpRequest request, platform::HttpBodySink sink,
                                                 platform::HttpProgress onProgress = {},
                                                 platform::CancelToken cancel = {}) override {
    if (!isLoopback(request.url)) return scripted_->stream(std::move(request), std::move(sink), std::move(onProgress), std::move(cancel));
    return real_->stream(capped(std::move(request)), std::move(sink), std::move(onProgress), std::move(cancel));
  }
  void close() override {
    scripted_->close();
    real_->close();
  }

 private:
  static bool isLoopback(const std::string& url) { return url.rfind("http://127.0.0.1:", 0) == 0; }
  platform::HttpRequest capped(platform::HttpRequest request) const {
    request.connectTimeout = std::min(request.connectTimeout.value_or(cap_), cap_);
    request.timeout = std::min(request.timeout.value_or(cap_), cap_);
    return request;
  }
  std::shared_ptr<platform::HttpClient> scripted_;
  std::shared_ptr<platform::HttpClient> real_;
  std::chrono::milliseconds cap_;
};

// The fixture's environment with loopback requests going out for real.
inline AppEnvironment environmentWithLoopbackHttp(fixtures::FixtureWorld& world,
                                                  std::chrono::milliseconds timeoutCap = std::chrono::seconds(20)) {
  AppEnvironment environment = world.environment();
  auto scripted = environment.services.makeHttpClient;
  environment.services.makeHttpClient = [scripted, timeoutCap](platform::HttpClientOptions options) {
    return std::make_shared<LoopbackHttpClient>(scripted(options), timeoutCap);
  };
  return environment;
}

class ScreenApp : public RunningApp {
 public:
  // Starts as someone who has used the application before (no first-start prompts on the home
  // tab), over whatever else the world holds.
  explicit ScreenApp(fixtures::FixtureWorld& world) : RunningApp(returning(world)) { letStartMessagesPass(); }
  ScreenApp(fixtures::FixtureWorld& world, AppEnvironment environment)
      : RunningApp(returning(world), std::move(environment)) {
    letStartMessagesPass();
  }
  // Starts over the world as the test seeded it, and leaves the start-up messages to the test.
  struct AsSeeded {};
  ScreenApp(fixtures::FixtureWorld& world, AppEnvironment environment, AsSeeded)
      : RunningApp(world, std::move(environment)) {}
  // The home tab's refresh of the active subscription at the start shows its messages for a few
  // seconds; the screens' own messages are looked at after them.
  void letStartMessagesPass() {
    for (int i = 0; i < 100 && messenger().currentSnackBar() != nullptr; ++i) tester.pump(std::chrono::milliseconds(100));
    settle();
  }

  toolkit::NavigatorState& tabNavigator() {
    RootTabsScreenState& tabs = shell();
    auto* navigator = tabs.navigatorKey(tabs.currentIndex()).currentState<toolkit::NavigatorState>();
    if (navigator == nullptr) throw std::logic_error("The current tab has no navigator");
    return *navigator;
  }
  // Pushes `page` on the current tab and lets it settle.
  void push(std::function<toolkit::WidgetRef()> page) {
    toolkit::unawaited(tabNavigator().pushRoute(
        std::make_shared<toolkit::MaterialPageRoute>([page](toolkit::BuildContext&) { return page(); })));
    settle();
  }
  // Waits, in real time (at most `limit`), for work on other threads, running the loop meanwhile;
  // then lets the frames settle. The condition is checked whenever the loop gets work, at least
  // every 20 ms, and after what the loop's work changed is drawn.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool held = false;
    for (;;) {
      tester.loop().runUntilIdle();
      tester.pump();
      if ((held = done())) break;
      if (std::chrono::steady_clock::now() >= deadline) break;
      if ((held = tester.loop().runUntil(done, std::chrono::milliseconds(20)))) break;
    }
    settle();
    return held;
  }
  toolkit::ScaffoldMessengerState& messenger() {
    return toolkit::ScaffoldMessenger::of(anyPage());
  }
  // The text of the message bar shown now, "" when none.
  std::string shownMessage() {
    const toolkit::SnackBar* bar = messenger().currentSnackBar();
    if (bar == nullptr) return {};
    const auto* text = dynamic_cast<const toolkit::Text*>(bar->content.get());
    return text ? text->data : std::string();
  }
  static fixtures::FixtureWorld& returning(fixtures::FixtureWorld& world) {
    fixtures::applyFixtureState(world, "returning");
    return world;
  }
  // A mouse drag over code points [from, to) of line `line` of the text `shown` finds (the
  // fixed-advance shaper: every code point as wide as the font's size).
  void dragOverText(const toolkit::Finder& shown, int line, int from, int to) {
    const toolkit::RenderParagraph* paragraph = paragraphIn(tester.element(shown).renderObject());
    if (paragraph == nullptr) throw std::logic_error("no text drawn for " + shown.description);
    const toolkit::Offset origin = paragraph->localToGlobal();
    const double advance = paragraph->style.fontSize + paragraph->style.letterSpacing;
    const double y = origin.dy + (line + 0.5) * paragraph->textLayout().lineHeight;
    const toolkit::Offset start{origin.dx + (from + 0.1) * advance, y};
    tester.dragFrom(start, toolkit::Offset{origin.dx + (to + 0.1) * advance, y} - start);
    settle();
  }
  static const toolkit::RenderParagraph* paragraphIn(const toolkit::RenderBox* box) {
    if (box == nullptr) return nullptr;
    if (auto* paragraph = dynamic_cast<const toolkit::RenderParagraph*>(box)) return paragraph;
    for (const toolkit::RenderBox* child : box->children()) {
      if (auto* paragraph = paragraphIn(child)) return paragraph;
    }
    return nullptr;
  }
  void pressControl(toolkit::LogicalKey key) {
    tester.sendKey({.key = key, .control = true});
    settle();
  }
  std::string clipboardText() {
    auto text = world.clipboard->getText();
    return text.isCompleted() && text.get() ? *text.get() : std::string();
  }
};

// A test of a screen that reaches a real server of the test on 127.0.0.1: the fixture world,
// the application started over it by start() and the providers the screens change. The
// application goes first, before any member a derived fixture adds (such as that server).
class LoopbackScreenTest : public ::testing::Test {
 protected:
  void TearDown() override { app.reset(); }
  // `timeoutCap` shortens every time-out a loopback request asks for.
  void startApp(std::chrono::milliseconds timeoutCap = std::chrono::seconds(20)) {
    app = std::make_unique<ScreenApp>(world, environmentWithLoopbackHttp(world, timeoutCap));
  }
  XrayProvider& xray() { return app->read<XrayProvider>(); }
  toolkit::WidgetTester& tester() { return app->tester; }

  fixtures::FixtureWorld world;
  std::unique_ptr<ScreenApp> app;
};

}  // namespace app::testing
