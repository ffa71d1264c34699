// The client of the backend's account API. It keeps no account state: callers pass the bearer
// token with each authorized call. Every failure is an AuthException with a short code; after
// dispose() every new request fails with std::logic_error "AuthService has been disposed" and
// those still on the way are abandoned (see toolkit::GuardedWaits).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/account/auth_exception.h"
#include "lib/account/user_profile.h"
#include "lib/utils/app_log.h"
#include "lib/utils/json_fields.h"
#include "platform/http_client.h"
#include "toolkit/async/future.h"
#include "toolkit/async/guarded_waits.h"

namespace app {

class AuthService {
 public:
  static constexpr toolkit::Duration kRequestLimit = std::chrono::seconds(20);
  static constexpr toolkit::Duration kLanguageLimit = std::chrono::seconds(15);

  // `baseUrl`: the backend origin (the build's setting in the application); an empty or
  // non-https one makes every request fail with "notConfigured". `log`: the application log.
  AuthService(std::shared_ptr<platform::HttpClient> client, std::string baseUrl, LogHandler log = appLog);
  virtual ~AuthService();

  toolkit::Future<Json> requestTelegramLoginCode(std::string telegramUserId);
  toolkit::Future<UserProfile> verifyTelegramLoginCode(std::string telegramUserId, std::string code);
  toolkit::Future<Json> fetchProfile(std::string token);
  toolkit::Future<Json> fetchHwidDevices(std::string token);
  toolkit::Future<Json> requestTrial(std::string token);
  toolkit::Future<Json> spendPartnerBalance(std::string token);
  toolkit::Future<Json> requestPartnerWithdraw(std::string token, std::optional<std::string> method,
                                               std::optional<std::string> details, std::optional<std::string> bank);
  toolkit::Future<void> updateUserLanguage(std::string token, std::string languageCode);

  // Trimmed and lower-cased; none or a blank text clears it.
  void setPreferredLanguageCode(std::optional<std::string> code);
  const std::optional<std::string>& preferredLanguageCode() const { return preferredLanguage_; }
  void dispose();
  bool isDisposed() const { return disposed_; }

 protected:
  // The Google ID token for a backend session; callers apply the disposed check.
  toolkit::Future<UserProfile> exchangeCredentialsForSession(std::string idToken, bool silently = false);
  toolkit::Future<Json> postJson(std::string path, Json body);
  toolkit::Future<Json> postJsonAuthorized(std::string path, std::string token, Json body);
  toolkit::Future<Json> getJsonAuthorized(std::string path, std::string token);
  UserProfile parseProfilePayload(const Json& payload, std::optional<std::string> fallbackAvatarUrl,
                                  std::optional<std::string> fallbackEmail,
                                  std::optional<std::string> fallbackDisplayName) const;
  void ensureNotDisposed() const;
  void log(const std::string& line) const {
    if (log_) log_(line);
  }
  // Every wait of the requests: they end with dispose() and never resume into a service gone.
  toolkit::GuardedWaits waits_;

 private:
  // One request: the answer object, or an AuthException. A 2xx answer that is JSON but not an
  // object fails with FormatError.
  toolkit::Future<Json> exchange(std::string method, std::string path, std::optional<std::string> token,
                                 std::optional<Json> body);

  std::shared_ptr<platform::HttpClient> client_;
  std::string baseUrl_;
  LogHandler log_;
  bool disposed_ = false;
  std::optional<std::string> preferredLanguage_;
};

// The token expiry that an account answer gives: "accessExpiresAt" when it is a non-empty text,
// else "expiresIn" seconds from now.
std::optional<DateTime> resolveExpiry(const Json& payload);

}  // namespace app
