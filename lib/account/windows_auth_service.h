// The backend client with the Google desktop sign-in and the renewal of the backend session.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/account/auth_service.h"
#include "lib/account/google_desktop_sign_in.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "quorvel/build_settings.h"

namespace app {

class WindowsAuthService : public AuthService {
 public:
  WindowsAuthService(std::shared_ptr<platform::HttpClient> client, std::string baseUrl,
                     std::shared_ptr<GoogleSignInComponent> googleSignIn, LogHandler log = appLog);

  // None when the ID token could not be renewed.
  virtual toolkit::Future<std::optional<UserProfile>> signInWithGoogle();
  // None on every failure except a disposed service.
  virtual toolkit::Future<std::optional<UserProfile>> signInSilently();
  // None for an empty refresh token; failures pass on.
  virtual toolkit::Future<std::optional<UserProfile>> refreshBackendSession(std::optional<std::string> fallbackAvatarUrl,
                                                                           std::optional<std::string> fallbackEmail,
                                                                           std::optional<std::string> fallbackDisplayName,
                                                                           std::string refreshToken);
  virtual toolkit::Future<void> signOut();

  // Expired unless it is a three-part token whose payload's integer "exp" lies more than 60 s
  // ahead.
  static bool isIdTokenExpired(const std::optional<std::string>& idToken);

 private:
  toolkit::Future<std::optional<UserProfile>> runGoogleSignIn();
  toolkit::Future<void> signOutQuietly();
  std::shared_ptr<GoogleSignInComponent> googleSignIn_;
};

// The service of the application: the backend address and OAuth client of the build, the HTTP
// client and browser of the application's services and the protected credential store.
std::shared_ptr<WindowsAuthService> createWindowsAuthService(std::shared_ptr<platform::PreferenceStore> preferences,
                                                             const platform::Services& services,
                                                             std::string backendBaseUrl = quorvel::build_settings::kBackendBaseUrl);

}  // namespace app
