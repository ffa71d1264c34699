#include "tests/lib/settings/settings_harness.h"

#include "platform/errors.h"
#include "platform/fake_tcp.h"
#include "platform/socket.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/editable_text.h"

namespace app::testing {

namespace {

using toolkit::find::byKey;

// The local SOCKS inbound of a running core: greeting, connect, then a 204 for the check.
class ProbeAnswering : public platform::ScriptedTcpConnection {
 public:
  toolkit::Future<void> write(std::string bytes, toolkit::Duration timeout) override {
    toolkit::Future<void> written = ScriptedTcpConnection::write(std::move(bytes), timeout);
    switch (stage_++) {
      case 0: receive(std::string("\x05\x00", 2)); break;
      case 1: receive(std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10)); break;
      default: receive("HTTP/1.1 204 No Content\r\n\r\n"); break;
    }
    return written;
  }

 private:
  int stage_ = 0;
};

}  // namespace

void answerTunnelProbe(fixtures::FixtureWorld& world) {
  world.tcp = std::make_shared<platform::FakeTcpConnector>(
      [](const std::string& host, uint16_t port) -> std::shared_ptr<platform::TcpConnection> {
        if (host == "127.0.0.1" && port == 10808) return std::make_shared<ProbeAnswering>();
        throw platform::SocketException(platform::SocketException::Kind::Refused, "Connection refused");
      });
}

void SettingsHarness::start(const char* state, const std::function<void(AppEnvironment&)>& adjust) {
  fixtures::applyFixtureState(world, state);
  answerTunnelProbe(world);
  AppEnvironment environment = world.environment();
  if (adjust) adjust(environment);
  app_.emplace(world, std::move(environment));
  tap("root-tab-" + std::to_string(RootTabsScreenState::kSettingsTab));
}

bool SettingsHarness::settleUntil(const std::function<bool()>& done) {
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
  return text != nullptr ? text->data : "<not a text>";
}

void SettingsHarness::connect() {
  XrayProvider& provider = xray();
  ASSERT_FALSE(provider.configs().empty());
  toolkit::Future<void> connected = provider.connectToServer(provider.configs().front(), "", "", "");
  app_->tester.loop().runUntilIdle();
  ASSERT_TRUE(connected.isCompleted());
  ASSERT_EQ(provider.connectionInfo().status, ConnectionStatus::connected);
}

}  // namespace app::testing
