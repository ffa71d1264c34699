// Google sign-in for the desktop: the authorization-code flow in the system browser with a
// loopback redirect, PKCE (S256) and a random state; the credentials are kept protected under
// the preference "token".
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "lib/account/protected_preference.h"
#include "lib/utils/app_log.h"
#include "platform/http_client.h"
#include "platform/url_launcher.h"
#include "toolkit/async/future.h"
#include "toolkit/async/guarded_waits.h"

namespace app {

struct GoogleCredentials {
  std::string accessToken;
  std::optional<std::string> refreshToken;
  std::optional<std::string> idToken;
};

// The sign-in component cannot run on this platform.
class SignInUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the account side asks of a Google sign-in component.
class GoogleSignInComponent {
 public:
  virtual ~GoogleSignInComponent() = default;
  // The stored credentials or none; shows nothing.
  virtual toolkit::Future<std::optional<GoogleCredentials>> signInSilently() = 0;
  // The stored credentials, else the browser flow; none when the time limit passes.
  virtual toolkit::Future<std::optional<GoogleCredentials>> signIn() = 0;
  // Deletes the stored credentials.
  virtual toolkit::Future<void> signOut() = 0;
};

struct GoogleSignInConfig {
  std::string clientId;
  std::string clientSecret;  // never logged
  std::string authorizationEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";
  std::string tokenEndpoint = "https://oauth2.googleapis.com/token";
  int redirectPort = 8000;  // 0: any free port (tests)
  toolkit::Duration timeLimit = std::chrono::seconds(60);
  std::string scopes = "openid email profile";
};

inline constexpr char kGoogleCredentialsKey[] = "token";

class GoogleDesktopSignIn : public GoogleSignInComponent {
 public:
  // A stored value that cannot be read counts as none: it is removed and that is logged.
  GoogleDesktopSignIn(GoogleSignInConfig config, std::shared_ptr<platform::HttpClient> http,
                      std::shared_ptr<platform::UrlLauncher> browser, ProtectedPreference store,
                      LogHandler log = appLog);
  ~GoogleDesktopSignIn() override;

  toolkit::Future<std::optional<GoogleCredentials>> signInSilently() override;
  toolkit::Future<std::optional<GoogleCredentials>> signIn() override;
  toolkit::Future<void> signOut() override;

 private:
  toolkit::Future<std::optional<GoogleCredentials>> runBrowserFlow();
  toolkit::Future<GoogleCredentials> requestTokens(std::string code, std::string redirectUri, std::string verifier);

  GoogleSignInConfig config_;
  std::shared_ptr<platform::HttpClient> http_;
  std::shared_ptr<platform::UrlLauncher> browser_;
  ProtectedPreference store_;
  LogHandler log_;
  // Every wait of the flows: they end with this object and never resume into it once gone.
  toolkit::GuardedWaits waits_;
};

// Base64 with the URL-safe alphabet and no padding.
std::string base64UrlNoPadding(std::string_view bytes);
// The S256 challenge of a PKCE verifier.
std::string pkceChallenge(std::string_view verifier);

}  // namespace app
