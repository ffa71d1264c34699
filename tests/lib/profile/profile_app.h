// The whole application on virtual time over a fixture world whose account backend answers over
// real HTTP on 127.0.0.1: the backend's base address points at it, and requests to anything but
// loopback go to the fixture's scripted table (nothing leaves the machine).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/http_client.h"
#include "tests/lib/fake_backend.h"
#include "tests/lib/screens/screen_harness.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/scaffold.h"

namespace app::testing {

// The world's environment with the account backend served by `server` over loopback HTTP.
inline AppEnvironment environmentOverLoopback(fixtures::FixtureWorld& world, FakeBackend& server) {
  server.serve(world.backend);
  AppEnvironment environment = environmentWithLoopbackHttp(world);
  environment.backendBaseUrl = server.base();
  return environment;
}

// A running application over a fixture state whose backend is a FakeBackend on 127.0.0.1.
class ProfileApp {
 public:
  // `before` runs once the state is seeded and before the application starts.
  explicit ProfileApp(const std::string& state, std::function<void(ProfileApp&)> before = {}) {
    // Someone who has used the application before: no first-start prompts on the home tab.
    fixtures::applyFixtureState(world_, "returning");
    fixtures::applyFixtureState(world_, state);
    if (before) before(*this);
    app_ = std::make_unique<RunningApp>(world_, environmentOverLoopback(world_, server));
    // Tall enough for every card of a page to be built at once.
    app_->tester.setSurfaceSize({480, 1800});
    // The start-up refresh of the session reaches the backend for real.
    idle();
    app_->letHomeRefreshPass();
  }
  ~ProfileApp() { server.releaseAll(); }

  RunningApp& app() { return *app_; }
  toolkit::WidgetTester& tester() { return app_->tester; }
  fixtures::FixtureWorld& world() { return world_; }
  fixtures::FakeAccountApi& backend() { return *world_.backend; }
  AuthProvider& auth() { return app_->read<AuthProvider>(); }
  XrayProvider& xray() { return app_->read<XrayProvider>(); }

  void settle() { app_->settle(); }
  // Waits, in real time (at most `limit`), for work on other threads, running the loop meanwhile;
  // then lets the frames settle.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      app_->tester.loop().runUntilIdle();
      app_->tester.pump();  // what the answers changed is drawn before it is looked at
      if (done()) break;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      app_->tester.loop().runUntil(done, std::chrono::milliseconds(20));
    }
    app_->settle();
    return true;
  }
  // Waits until no account operation runs.
  bool idle() {
    return waitFor([&] { return app_->rootRunning() && auth().bootstrapped() && !auth().isLoading(); });
  }
  // Advances virtual time (timers run) and draws.
  void pump(toolkit::Duration by) { app_->tester.pump(by); }

  void showTab(int index) {
    if (app_->shell().currentIndex() != index) app_->shell().onTabTapped(index);
    settle();
    idle();
  }
  toolkit::NavigatorState& tabNavigator() {
    RootTabsScreenState& tabs = app_->shell();
    auto* navigator = tabs.navigatorKey(tabs.currentIndex()).currentState<toolkit::NavigatorState>();
    if (navigator == nullptr) throw std::logic_error("The current tab has no navigator");
    return *navigator;
  }
  void push(std::function<toolkit::WidgetRef()> page) {
    toolkit::unawaited(tabNavigator().pushRoute(
        std::make_shared<toolkit::MaterialPageRoute>([page](toolkit::BuildContext&) { return page(); })));
    settle();
  }
  void tap(const toolkit::Finder& finder) {
    app_->tester.tap(finder);
    settle();
  }
  bool shows(const toolkit::Finder& finder) { return app_->tester.any(finder); }
  std::string textOf(const toolkit::Finder& finder) { return app_->tester.textOf(finder); }
  std::optional<bool> enabled(const toolkit::Finder& finder) { return app_->tester.isEnabled(finder); }
  // The text of the message bar shown now, "" when none.
  std::string shownMessage() {
    const toolkit::SnackBar* bar = toolkit::ScaffoldMessenger::of(app_->anyPage()).currentSnackBar();
    if (bar == nullptr) return {};
    const auto* text = dynamic_cast<const toolkit::Text*>(bar->content.get());
    return text ? text->data : std::string();
  }
  std::string clipboardText() {
    auto text = world_.clipboard->getText();
    return text.isCompleted() && text.get() ? *text.get() : std::string();
  }
  size_t requests(const std::string& path) { return server.count(path); }

  FakeBackend server;

 private:
  fixtures::FixtureWorld world_;
  std::unique_ptr<RunningApp> app_;
};

}  // namespace app::testing
