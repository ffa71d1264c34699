// The whole application on virtual time over a fixture world, opened on the Settings tab, with
// helpers for the settings screens' tests: the message bar shown, a connection brought up.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/engine/xray_provider.h"
#include "tests/lib/shell/app_harness.h"
#include "toolkit/material/scaffold.h"

namespace app::testing {

// Connections to the SOCKS inbound answer the tunnel probe; every other one is refused.
void answerTunnelProbe(fixtures::FixtureWorld& world);

class SettingsHarness : public ::testing::Test {
 protected:
  // Seeds the world with the fixture state, starts the application (over the world's
  // environment as `adjust` changes it) and shows the Settings tab (unless `showSettings` is false:
  // the start tab, Home, stays).
  void start(const char* state = "servers", const std::function<void(AppEnvironment&)>& adjust = {},
             bool showSettings = true);
  RunningApp& app() { return *app_; }
  toolkit::WidgetTester& tester() { return app_->tester; }
  testing::ScriptedPlugin& plugin() { return world.plugin; }

  void tap(const std::string& key);
  // Taps the card that opens a settings page and lets the page load.
  void open(const std::string& cardKey);
  // Leaves the page on top of the Settings tab's stack.
  void back();
  void settle() { app_->settle(); }
  // Settles until `done` holds, waiting for work on worker threads (a file written) for seconds.
  bool settleUntil(const std::function<bool()>& done);
  // Advances virtual time by `ms` and draws a frame.
  void pump(int ms) { app_->tester.pump(toolkit::Duration(ms)); }

  // The text a field holds (not its label).
  std::string fieldText(const toolkit::Finder& field);

  toolkit::ScaffoldMessengerState& messenger();
  // The text of the message bar showing, or "" when none shows.
  std::string message();
  size_t queuedMessages() { return messenger().queuedSnackBars(); }

  // Connects to the first server through the scripted plugin (the probe answers).
  void connect();
  XrayProvider& xray() { return app_->read<XrayProvider>(); }
  int calls(const std::string& method) const { return world.plugin.count(method); }
  toolkit::EncodableValue lastArguments(const std::string& method) const { return world.plugin.lastArguments(method); }

  fixtures::FixtureWorld world;

 private:
  std::optional<RunningApp> app_;
};

}  // namespace app::testing
