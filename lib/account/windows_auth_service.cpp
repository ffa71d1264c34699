/*
 * Gets a Google ID token, has the backend exchange it for a session and renews that session from a
 * refresh token. signInWithGoogle runs runGoogleSignIn, which tries a silent sign-in before an
 * interactive one and renews an expired token, and turns failures into AuthException codes.
 * signInSilently takes only the silent step and answers none when it fails. Both end in
 * exchangeCredentialsForSession, whose profile is the result.
 */
#include "lib/account/windows_auth_service.h"

#include "lib/utils/base64.h"
#include "lib/utils/text.h"
#include "quorvel/build_settings.h"
#include "toolkit/async/clock.h"

namespace app {

WindowsAuthService::WindowsAuthService(std::shared_ptr<platform::HttpClient> client, std::string baseUrl,
                                       std::shared_ptr<GoogleSignInComponent> googleSignIn, LogHandler log)
    : AuthService(std::move(client), std::move(baseUrl), std::move(log)), googleSignIn_(std::move(googleSignIn)) {}

// Reads the token's middle part without checking its signature, so the answer serves only to
// decide on a renewal. Whatever cannot be decoded or parsed counts as expired, and the caller then
// fetches a new token.
bool WindowsAuthService::isIdTokenExpired(const std::optional<std::string>& idToken) {
  if (!idToken || idToken->empty()) return true;
  try {
    const auto parts = split(*idToken, '.');
    if (parts.size() != 3) return true;
    const Json payload = Json::parse(base64Decode(normalizeBase64(parts[1])));
    if (!payload.is_object()) return true;
    const Json* exp = presentField(payload, "exp");
    // A text or fractional exp counts as expired too, since the comparison below needs an integer.
    if (exp == nullptr || !exp->is_number_integer()) return true;
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            toolkit::Clock::current().now().time_since_epoch()).count();
    // The 60 s margin keeps out a token about to run out on its way to the backend. With now at
    // 1000, an exp of 1060 is expired and one of 1061 is not.
    return !(now + 60 < exp->get<int64_t>());
  } catch (const std::exception&) {
    return true;
  }
}

// Swallows a failed sign-out, so that the renewal in runGoogleSignIn still goes on to signIn.
toolkit::Future<void> WindowsAuthService::signOutQuietly() {
  try {
    co_await waits_.guard(googleSignIn_->signOut());
  } catch (const std::exception&) {
  }
}

toolkit::Future<std::optional<UserProfile>> WindowsAuthService::signInWithGoogle() {
  ensureNotDisposed();
  try {
    // Awaited inside the try, so that failures of the sign-in and of the exchange reach the
    // handlers below. AuthException is caught before the general case and keeps its own code.
    co_return co_await waits_.guard(runGoogleSignIn());
  } catch (const SignInUnavailable&) {
    throw AuthException("platformNotSupported");
  } catch (const AuthException& e) {
    log(std::string("Auth: sign-in failed: ") + e.what());
    throw;
  } catch (const std::exception& e) {
    log(std::string("Auth: sign-in failed: ") + e.what());
    throw AuthException("googleSignInFailed", Json(e.what()));
  }
}

toolkit::Future<std::optional<UserProfile>> WindowsAuthService::runGoogleSignIn() {
  log("Auth: starting Google sign-in WINDOWS");
  auto credentials = co_await waits_.guard(googleSignIn_->signInSilently());
  if (!credentials) {
    credentials = co_await waits_.guard(googleSignIn_->signIn());
    if (!credentials) {
      log("Auth: sign-in canceled");
      throw AuthException("signInCanceled");
    }
  } else {
    log("Auth: using silent sign-in credentials");
  }
  // Applies to silent and freshly entered credentials alike. Canceling this renewal throws, while
  // a second renewal without a token answers none.
  if (isIdTokenExpired(credentials->idToken)) {
    log("Auth: idToken expired, signing out to force refresh");
    co_await waits_.guard(signOutQuietly());
    log("Auth: idToken expired, refreshing via signIn");
    credentials = co_await waits_.guard(googleSignIn_->signIn());
    if (!credentials) {
      log("Auth: sign-in canceled during refresh");
      throw AuthException("signInCanceled");
    }
  }
  if (isIdTokenExpired(credentials->idToken)) {
    log("Auth: silent idToken expired, signing out to force refresh");
    co_await waits_.guard(signOutQuietly());
    log("Auth: silent idToken expired, attempting refresh via signIn");
    credentials = co_await waits_.guard(googleSignIn_->signIn());
    // After the second renewal a token only has to be present; its expiry is not tested again.
    if (!credentials || !credentials->idToken || credentials->idToken->empty()) {
      log("Auth: unable to refresh idToken silently");
      co_return std::nullopt;
    }
  }
  if (credentials->idToken && !credentials->idToken->empty()) {
    log("Auth: sign-in successful, sending idToken to backend");
    // The flag is false here even when the credentials came from the silent sign-in.
    co_return co_await waits_.guard(exchangeCredentialsForSession(*credentials->idToken, false));
  }
  log("Auth: missing idToken from Google credentials");
  throw AuthException("missingIdToken");
}

toolkit::Future<std::optional<UserProfile>> WindowsAuthService::signInSilently() {
  ensureNotDisposed();
  try {
    auto credentials = co_await waits_.guard(googleSignIn_->signInSilently());
    if (!credentials) {
      log("Auth: silent sign-in yielded null credentials");
      co_return std::nullopt;
    }
    if (credentials->idToken && !credentials->idToken->empty()) {
      log("Auth: silent sign-in succeeded");
      // Awaited inside the try, so that a failed exchange also ends in none.
      co_return co_await waits_.guard(exchangeCredentialsForSession(*credentials->idToken, true));
    }
    log("Auth: silent sign-in missing idToken");
    co_return std::nullopt;
  } catch (const std::exception& e) {
    log(std::string("Auth: silent sign-in failed: ") + e.what());
    co_return std::nullopt;
  }
}

toolkit::Future<std::optional<UserProfile>> WindowsAuthService::refreshBackendSession(
    std::optional<std::string> fallbackAvatarUrl, std::optional<std::string> fallbackEmail,
    std::optional<std::string> fallbackDisplayName, std::string refreshToken) {
  ensureNotDisposed();
  if (refreshToken.empty()) co_return std::nullopt;
  Json body = Json::object();
  body["refreshToken"] = refreshToken;
  Json answer = co_await waits_.guard(postJson("/api/app/auth/refresh", std::move(body)));
  co_return parseProfilePayload(answer, std::move(fallbackAvatarUrl), std::move(fallbackEmail),
                                std::move(fallbackDisplayName));
}

toolkit::Future<void> WindowsAuthService::signOut() {
  ensureNotDisposed();
  // Unlike in signOutQuietly, a failure reaches the caller.
  co_await waits_.guard(googleSignIn_->signOut());
}

std::shared_ptr<WindowsAuthService> createWindowsAuthService(std::shared_ptr<platform::PreferenceStore> preferences,
                                                             const platform::Services& services,
                                                             std::string backendBaseUrl) {
  GoogleSignInConfig config;
  config.clientId = quorvel::build_settings::kOAuthClientId;
  config.clientSecret = quorvel::build_settings::kOAuthClientSecret;
  // One HTTP client serves both the Google sign-in and the backend calls.
  auto http = services.makeHttpClient(platform::HttpClientOptions{});
  auto google = std::make_shared<GoogleDesktopSignIn>(
      config, http, services.urlLauncher,
      ProtectedPreference(std::move(preferences), services.dataProtection, kGoogleCredentialsKey));
  return std::make_shared<WindowsAuthService>(http, std::move(backendBaseUrl), google);
}

}  // namespace app
