/*
 * Runs the whole application on virtual time for the settings tests and reads back what it shows.
 * start() seeds the fixture world and builds the application from it, so it has to come before the
 * other SettingsHarness helpers, which reach the application through app_. Taps and back steps
 * settle before they return, which lets a test check the result straight away. connect() goes to
 * the provider directly instead of through the screens.
 */
#include "tests/lib/settings/settings_harness.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/editable_text.h"

namespace app::testing {

namespace {

using toolkit::find::byKey;

}  // namespace

void answerTunnelProbe(fixtures::FixtureWorld& world) {
  // The fixtures' TCP lets the probe through the tunnel's SOCKS inbound and refuses servers
  // without a latency.
  world.tcp->tunnelUp = true;
}

void SettingsHarness::start(const char* state, const std::function<void(AppEnvironment&)>& adjust,
                            bool showSettings) {
  // Someone who has used the application before: no first-start prompts on the home tab.
  fixtures::applyFixtureState(world, "returning");
  // Applied over the "returning" state, so the caller's state has the last word where both set the
  // same thing.
  fixtures::applyFixtureState(world, state);
  answerTunnelProbe(world);
  AppEnvironment environment = world.environment();
  // Services have to be swapped here, before the environment is moved into the application.
  if (adjust) adjust(environment);
  app_.emplace(world, std::move(environment));
  app_->letHomeRefreshPass();
  if (showSettings) tap("root-tab-" + std::to_string(RootTabsScreenState::kSettingsTab));
}

bool SettingsHarness::settleUntil(const std::function<bool()>& done) {
  // The result is taken before the final settle: true means `done` held during the wait, not that
  // it still holds afterwards.
  const bool held = app_->tester.loop().runUntil(done, std::chrono::seconds(30));
  settle();
  return held;
}

void SettingsHarness::tap(const std::string& key) {
  tester().tap(byKey(toolkit::Key(key)));
  settle();
}

void SettingsHarness::open(const std::string& cardKey) { tap(cardKey); }

void SettingsHarness::back() {
  tester().back();
  settle();
}

std::string SettingsHarness::fieldText(const toolkit::Finder& field) {
  const auto& editable = tester().widget<toolkit::EditableText>(
      toolkit::find::descendant(field, toolkit::find::byType<toolkit::EditableText>()));
  return editable.options.controller != nullptr ? editable.options.controller->text() : "<no controller>";
}

toolkit::ScaffoldMessengerState& SettingsHarness::messenger() {
  return toolkit::ScaffoldMessenger::of(app_->anyPage());
}

std::string SettingsHarness::message() {
  const toolkit::SnackBar* bar = messenger().currentSnackBar();
  if (bar == nullptr) return {};
  const auto* text = dynamic_cast<const toolkit::Text*>(bar->content.get());
  // The marker keeps a bar with other content from passing for "no message", which is the empty
  // string.
  return text != nullptr ? text->data : "<not a text>";
}

// A failed ASSERT here leaves this helper only; the calling test carries on.
void SettingsHarness::connect() {
  XrayProvider& provider = xray();
  ASSERT_FALSE(provider.configs().empty());
  toolkit::Future<void> connected = provider.connectToServer(provider.configs().front(), "", "", "");
  app_->tester.loop().runUntilIdle();
  ASSERT_TRUE(connected.isCompleted());
  ASSERT_EQ(provider.connectionInfo().status, ConnectionStatus::connected);
}

}  // namespace app::testing
