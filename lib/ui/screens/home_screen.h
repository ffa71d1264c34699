// The Home tab: the servers of the active subscription as a grid of tiles in latency or name
// order, the connect button with smart connect, the subscription's figures, the refreshes of the
// subscription, the latency measurements, the screens that add servers, and the start-up steps
// (language prompt, first-run choice, unreadable settings told, update check and banner).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lib/subscriptions/protocols/protocol_config.h"
#include "lib/subscriptions/subscription.h"
#include "lib/ui/screens/home_server_order.h"
#include "lib/updater/app_update_info.h"
#include "toolkit/async/future.h"
#include "toolkit/widgets/framework.h"

namespace app {

class XrayProvider;

inline constexpr char kOnboardingChoiceDoneKey[] = "onboarding_choice_done";
// The background refresh reports failure when the update has not ended by then.
inline constexpr toolkit::Duration kBackgroundRefreshLimit{5000};
// How long the message that the settings could not be read stays.
inline constexpr toolkit::Duration kUnreadableSettingsMessage{12000};

struct HomeScreenOptions {
  // Where flag images come from; empty: the application's (AppEnvironment).
  std::string emojiServiceBase;
};

class HomeScreen : public toolkit::StatefulWidget {
 public:
  explicit HomeScreen(HomeScreenOptions options = {})
      : StatefulWidget(toolkit::Key("home-screen")), options(std::move(options)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
  HomeScreenOptions options;
};

class HomeScreenState : public toolkit::State<HomeScreen> {
 public:
  enum class Outcome { success, failure };

  void initState() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  HomeSortMode sortMode() const { return sortMode_; }
  void setSortMode(HomeSortMode mode);
  bool pingAllRunning() const { return pingAllRunning_; }

  // The refresh button: the active subscription downloaded again, or without one the stored
  // servers and subscriptions read again. Completes when its message is shown.
  toolkit::Future<void> refresh();
  toolkit::Future<void> pingAll();
  // The connect button's press.
  void onConnectPressed();

 private:
  // Body.
  toolkit::WidgetRef buildBody(toolkit::BuildContext& context, XrayProvider& xray);
  toolkit::WidgetRef buildHeroSection(toolkit::BuildContext& context, XrayProvider& xray,
                                      const std::vector<ProtocolConfigPtr>& displayed);
  toolkit::WidgetRef buildServerTools(toolkit::BuildContext& context);
  toolkit::WidgetRef buildPingAllButton(toolkit::BuildContext& context);
  toolkit::WidgetRef buildEmptyState(toolkit::BuildContext& context, XrayProvider& xray);
  // Where flag images come from: the screen's option, else the application's.
  std::string emojiService();
  // The servers of the active subscription, worked out again only when the provider's server
  // list has changed since the last body; true when it had.
  bool updateSubscriptionServers(XrayProvider& xray);
  void afterBodyFrame(XrayProvider& xray, bool listChanged);

  // Refreshes and their messages.
  void maybeStartBackgroundRefresh(XrayProvider& xray);
  toolkit::Future<void> runBackgroundRefresh(Subscription subscription);
  // `duration` in place of the result's own time (a failure whose reason takes longer to read).
  void showConfigUpdateBanner(const std::string& message, bool inProgress, Outcome outcome = Outcome::success,
                              std::optional<toolkit::Duration> duration = std::nullopt);

  // Connecting.
  // A failed connect (or a lost connection) not told yet is told in a message bar, once.
  void tellNewConnectFailure(XrayProvider& xray);
  void connectWithNotification(const ProtocolConfigPtr& server);
  toolkit::Future<void> connectSmartWithNotification(std::vector<ProtocolConfigPtr> servers);

  // Pages this tab opens.
  void openAddSheet();
  void openSubscriptionList();
  void openAddConfig();
  void openProfile();
  // The server's details on the tab's navigation stack.
  static void openConfigDetails(toolkit::BuildContext& from, const ProtocolConfigPtr& config);

  // Start-up steps (home_screen_startup.cpp).
  // When the preference file could not be read: tells so (once) and answers true.
  bool toldUnreadableSettings();
  toolkit::Future<void> maybePromptLanguage();
  toolkit::Future<void> maybeShowFirstRunChoice();
  toolkit::Future<void> checkForAppUpdate();
  void showUpdateBanner(const AppUpdateInfo& info);
  toolkit::Future<void> startUpdate(AppUpdateInfo info);

  HomeSortMode sortMode_ = HomeSortMode::ping;
  bool pingAllRunning_ = false;
  bool languagePromptShown_ = false;
  bool unreadableSettingsTold_ = false;
  bool firstRunChoiceShown_ = false;
  bool backgroundRefreshStarted_ = false;
  bool updateCheckDone_ = false;
  // The serial of the last connect failure told; none before the first build, which tells none
  // of those that came before this screen.
  std::optional<uint64_t> toldConnectFailure_;
  // The last body's servers in display order and in subscription order.
  HomeDisplayOrder displayOrder_;
  std::shared_ptr<const std::vector<ProtocolConfigPtr>> displayed_ =
      std::make_shared<const std::vector<ProtocolConfigPtr>>();
  std::shared_ptr<const std::vector<ProtocolConfigPtr>> subscriptionServers_ =
      std::make_shared<const std::vector<ProtocolConfigPtr>>();
  const XrayProvider* listedFrom_ = nullptr;
  uint64_t listedVersion_ = 0;
  // The ids of the servers the last body listed, in their order.
  std::vector<std::string> listedIds_;
};

// The running application's version, trimmed; empty when it cannot be read.
std::string currentAppVersion();
// The language code with deprecated subtags replaced ("iw" -> "he"); others unchanged.
std::string canonicalLanguageCode(const std::string& code);

}  // namespace app
