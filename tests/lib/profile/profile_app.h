// The whole application on virtual time over a fixture world whose account backend answers over
// real HTTP on 127.0.0.1: the backend's base address points at it, and requests to anything but
// loopback go to the fixture's scripted table (nothing leaves the machine).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "tests/lib/fake_backend.h"
#include "tests/lib/screens/screen_harness.h"

namespace app::testing {

// The world's environment with the account backend served by `server` over loopback HTTP.
inline AppEnvironment environmentOverLoopback(fixtures::FixtureWorld& world, FakeBackend& server) {
  server.serve(world.backend);
  AppEnvironment environment = environmentWithLoopbackHttp(world);
  environment.backendBaseUrl = server.base();
  return environment;
}

// A running application over a fixture state whose backend is a FakeBackend on 127.0.0.1: the
// screen harness's application, started once the state is seeded, with the profile tab's helpers.
class ProfileApp {
 public:
  // `before` runs once the state is seeded and before the application starts.
  explicit ProfileApp(const std::string& state, std::function<void(ProfileApp&)> before = {}) {
    // Someone who has used the application before: no first-start prompts on the home tab.
    fixtures::applyFixtureState(world_, "returning");
    fixtures::applyFixtureState(world_, state);
    if (before) before(*this);
    app_ = std::make_unique<ScreenApp>(world_, environmentOverLoopback(world_, server), ScreenApp::AsSeeded{});
    // Tall enough for every card of a page to be built at once.
    app_->tester.setSurfaceSize({480, 1800});
    // The start-up refresh of the session reaches the backend for real.
    idle();
    app_->letHomeRefreshPass();
  }
  ~ProfileApp() { server.releaseAll(); }

  ScreenApp& app() { return *app_; }
  toolkit::WidgetTester& tester() { return app_->tester; }
  fixtures::FixtureWorld& world() { return world_; }
  fixtures::FakeAccountApi& backend() { return *world_.backend; }
  AuthProvider& auth() { return app_->read<AuthProvider>(); }
  XrayProvider& xray() { return app_->read<XrayProvider>(); }

  void settle() { app_->settle(); }
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return app_->waitFor(done, limit);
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
  toolkit::NavigatorState& tabNavigator() { return app_->tabNavigator(); }
  void push(std::function<toolkit::WidgetRef()> page) { app_->push(std::move(page)); }
  void tap(const toolkit::Finder& finder) {
    app_->tester.tap(finder);
    settle();
  }
  bool shows(const toolkit::Finder& finder) { return app_->tester.any(finder); }
  std::string textOf(const toolkit::Finder& finder) { return app_->tester.textOf(finder); }
  std::optional<bool> enabled(const toolkit::Finder& finder) { return app_->tester.isEnabled(finder); }
  std::string shownMessage() { return app_->shownMessage(); }
  std::string clipboardText() { return app_->clipboardText(); }
  size_t requests(const std::string& path) { return server.count(path); }

  FakeBackend server;

 private:
  fixtures::FixtureWorld world_;
  std::unique_ptr<ScreenApp> app_;
};

}  // namespace app::testing
