// The account state: the signed-in account, a loading flag and the code of the last failure.
// Runs the account operations of the screens, keeps the account protected in the preference
// "auth.userProfile" and hands the account's subscription address to the connection engine.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/account/protected_preference.h"
#include "lib/account/user_profile.h"
#include "lib/account/windows_auth_service.h"
#include "lib/utils/app_log.h"
#include "toolkit/async/future.h"
#include "toolkit/async/guarded_waits.h"
#include "toolkit/async/sequenced_queue.h"
#include "toolkit/foundation/change_notifier.h"

namespace app {

inline constexpr char kUserProfileKey[] = "auth.userProfile";

// Imports a subscription address (XrayProvider::importSubscriptionFromLink in the application).
using SubscriptionSyncCallback = std::function<toolkit::Future<void>(std::string url)>;

class AuthProvider : public toolkit::ChangeNotifier {
 public:
  AuthProvider(std::shared_ptr<WindowsAuthService> authService, std::shared_ptr<platform::PreferenceStore> preferences,
               std::shared_ptr<platform::DataProtection> protection, LogHandler log = appLog);
  ~AuthProvider() override;

  toolkit::Future<void> bootstrap();
  SubscriptionSyncCallback subscriptionSyncCallback;
  void setPreferredLanguageCode(std::optional<std::string> code);
  void dispose() override;

  toolkit::Future<void> signInWithGoogle();
  toolkit::Future<Json> requestTelegramLoginCode(std::string telegramUserId);
  toolkit::Future<void> signInWithTelegram(std::string telegramUserId, std::string code);
  toolkit::Future<void> refreshSession();
  toolkit::Future<bool> refreshProfile();
  toolkit::Future<bool> requestTrial();
  toolkit::Future<bool> spendPartnerBalance();
  toolkit::Future<bool> requestPartnerWithdraw(std::optional<std::string> method, std::optional<std::string> details,
                                               std::optional<std::string> bank);
  toolkit::Future<Json> fetchHwidDevices();
  toolkit::Future<void> signOut();
  toolkit::Future<void> pushLanguageToBackend(std::string languageCode);

  const std::optional<UserProfile>& user() const { return user_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<std::string>& lastError() const { return lastError_; }
  bool bootstrapped() const { return bootstrapped_; }
  bool hasBackendSession() const;
  bool hasRefreshToken() const;
  const std::optional<std::string>& lastSyncedSubscriptionUrl() const { return lastSyncedSubscriptionUrl_; }

 private:
  enum class Request { Profile, Trial, Spend, Withdraw };
  toolkit::Future<bool> accountRequest(Request kind, std::optional<std::string> method = std::nullopt,
                                       std::optional<std::string> details = std::nullopt,
                                       std::optional<std::string> bank = std::nullopt);
  void setLoading(bool value);
  toolkit::Future<void> assignUser(std::optional<UserProfile> profile);
  toolkit::Future<void> persistUser(std::optional<UserProfile> profile);
  // Whether the account held when an operation began (its `epoch`) is still held; logs when not.
  bool sameAccount(uint64_t epoch, const char* operation) const;
  toolkit::Future<void> autoSyncSubscription(std::optional<UserProfile> profile);
  toolkit::Future<void> restorePersistedUser();
  toolkit::Future<bool> attemptBackendRefresh(bool logErrors = true);
  toolkit::Future<bool> runBackendRefresh(bool logErrors);
  toolkit::Future<bool> attemptGoogleSilentSignIn(bool logErrors = true);
  std::optional<std::string> backendToken() const;
  void log(const std::string& line) const {
    if (log_) log_(line);
  }

  std::shared_ptr<WindowsAuthService> authService_;
  LogHandler log_;
  ProtectedPreference stored_;
  std::optional<std::string> lastSyncedSubscriptionUrl_;
  std::optional<UserProfile> user_;
  bool isLoading_ = false;
  int runningOperations_ = 0;
  // Raised by sign-out and every sign-in: work begun for an earlier account changes nothing.
  uint64_t accountEpoch_ = 0;
  toolkit::SequencedQueue persistQueue_;
  toolkit::Future<bool> backendRefresh_;  // the refresh under way, if any, and its account
  uint64_t backendRefreshEpoch_ = 0;
  std::optional<std::string> lastError_;
  bool bootstrapped_ = false;
  // Every wait of the operations: they end with dispose() and never resume into a provider gone.
  toolkit::GuardedWaits waits_;
};

}  // namespace app
