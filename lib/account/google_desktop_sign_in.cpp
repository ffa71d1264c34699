/*
 * Obtains Google credentials from the protected store or, failing that, through the system
 * browser. The browser flow starts a loopback server, opens the authorization address, waits for
 * the code and trades it for tokens, which signIn() then stores. State, verifier and redirect
 * address are made once per flow and tie its steps together. Running out of time gives no
 * credentials, while configuration, launch and token failures are exceptions.
 */
#include "lib/account/google_desktop_sign_in.h"

#include "lib/account/auth_exception.h"
#include "lib/account/backend_request.h"
#include "lib/account/loopback_redirect_server.h"
#include "lib/utils/base64.h"
#include "lib/utils/format_error.h"
#include "lib/utils/json_fields.h"
#include "lib/utils/percent_encoding.h"
#include "lib/utils/uri.h"
#include "platform/crypto.h"
#include "toolkit/async/combinators.h"

namespace app {
namespace {

// The length counts random bytes, not characters: 16 bytes give 22 characters and 32 give 43, the
// shortest verifier that PKCE allows.
std::string randomText(size_t bytes) {
  auto random = platform::randomBytes(bytes);
  return base64UrlNoPadding(std::string(random.begin(), random.end()));
}

// Plain http passes for a loopback host alone, since the client secret and the code travel to the
// token endpoint. An address that does not parse counts as unacceptable.
bool isAcceptableEndpoint(const std::string& address) {
  try {
    const Uri uri = Uri::parse(address);
    return !uri.host.empty() && (uri.scheme == "https" || (uri.scheme == "http" && isLoopbackHost(uri.host)));
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<GoogleCredentials> credentialsFromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  GoogleCredentials c;
  c.accessToken = optionalString(j, "accessToken").value_or("");
  c.refreshToken = optionalString(j, "refreshToken");
  c.idToken = optionalString(j, "idToken");
  return c;
}

// The keys must stay those that credentialsFromJson() reads, or credentials already stored would
// come back empty.
Json credentialsToJson(const GoogleCredentials& c) {
  Json j = Json::object();
  j["accessToken"] = c.accessToken;
  j["refreshToken"] = optionalToJson(c.refreshToken);
  j["idToken"] = optionalToJson(c.idToken);
  return j;
}

}  // namespace

// The bytes FB F0 are "+/A=" in plain Base64 and "-_A" here.
std::string base64UrlNoPadding(std::string_view bytes) {
  std::string text = base64Encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (auto& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::string pkceChallenge(std::string_view verifier) {
  platform::Sha256 hash;
  hash.update(verifier);
  auto digest = hash.finish();
  // The raw 32-byte digest is encoded, not its hex form, which gives 43 characters; the server
  // repeats this on the verifier and compares.
  return base64UrlNoPadding(std::string(digest.begin(), digest.end()));
}

GoogleDesktopSignIn::GoogleDesktopSignIn(GoogleSignInConfig config, std::shared_ptr<platform::HttpClient> http,
                                         std::shared_ptr<platform::UrlLauncher> browser, ProtectedPreference store,
                                         LogHandler log)
    : config_(std::move(config)),
      http_(std::move(http)),
      browser_(std::move(browser)),
      store_(std::move(store)),
      log_(std::move(log)) {}

// A flow may still be waiting for the user in the browser; ending its wait keeps it from resuming
// into destroyed members.
GoogleDesktopSignIn::~GoogleDesktopSignIn() { waits_.end(); }

toolkit::Future<std::optional<GoogleCredentials>> GoogleDesktopSignIn::signInSilently() {
  std::optional<std::string> stored;
  // Carries the failure out of the handler, because co_await is not allowed inside a catch block
  // and the removal has to be awaited.
  bool unreadable = false;
  try {
    stored = co_await waits_.guard(store_.read());
  } catch (const FormatError& e) {
    unreadable = true;
    if (log_) log_(std::string("Stored Google sign-in removed: ") + e.what());
  }
  if (unreadable) {
    co_await waits_.guard(store_.remove());
    co_return std::nullopt;
  }
  if (!stored) co_return std::nullopt;
  // Parsed without exceptions, so a stored text that is not JSON leads to none here and signIn()
  // goes on to the browser.
  Json parsed = Json::parse(*stored, nullptr, false);
  if (parsed.is_discarded()) co_return std::nullopt;
  co_return credentialsFromJson(parsed);
}

toolkit::Future<std::optional<GoogleCredentials>> GoogleDesktopSignIn::signIn() {
  auto stored = co_await waits_.guard(signInSilently());
  // Stored credentials are returned as they are, without a request to Google, so the browser opens
  // only when none can be read.
  if (stored) co_return stored;
  auto fresh = co_await waits_.guard(runBrowserFlow());
  // The write is awaited before returning, so a failed write fails the sign-in. A flow that gave
  // none leaves the store untouched.
  if (fresh) co_await waits_.guard(store_.write(dumpCompact(credentialsToJson(*fresh))));
  co_return fresh;
}

toolkit::Future<void> GoogleDesktopSignIn::signOut() { return store_.remove(); }

toolkit::Future<std::optional<GoogleCredentials>> GoogleDesktopSignIn::runBrowserFlow() {
  if (config_.clientId.empty()) throw AuthException("windowsClientIdMissing", "The OAuth client id is not configured");
  if (config_.clientSecret.empty()) throw AuthException("notConfigured", "Google sign-in is not configured");
  // Checked before the server starts and the browser opens, so a bad configuration has no visible
  // effect.
  if (!isAcceptableEndpoint(config_.authorizationEndpoint) || !isAcceptableEndpoint(config_.tokenEndpoint)) {
    throw AuthException("notConfigured", "The Google endpoints must be https addresses");
  }
  const std::string state = randomText(16);
  // Stays in this process until the token request; the browser address carries just its challenge,
  // so an intercepted code is of no use alone.
  const std::string verifier = randomText(32);
  // Started before the browser so that the redirect finds a listener, and before the address is
  // built because port 0 is replaced by the port really taken. The server gets the same state that
  // goes into the address.
  auto server = LoopbackRedirectServer::start(config_.redirectPort, state);
  const std::string redirectUri = "http://127.0.0.1:" + std::to_string(server->port());
  const std::string address = config_.authorizationEndpoint + "?" +
                              encodeQuery({{"client_id", config_.clientId},
                                           {"redirect_uri", redirectUri},
                                           {"response_type", "code"},
                                           {"scope", config_.scopes},
                                           {"state", state},
                                           {"code_challenge", pkceChallenge(verifier)},
                                           {"code_challenge_method", "S256"}});
  std::optional<std::string> code;
  try {
    // A browser that does not open is an error, unlike a user who does not finish in time, which
    // gives none.
    if (!co_await waits_.guard(browser_->launch(address))) throw std::runtime_error("The browser could not be opened");
    code = co_await waits_.guard(toolkit::withTimeout(server->code(), config_.timeLimit));
  } catch (const toolkit::TimeoutException&) {
    // Falls through instead of returning, so the server is closed after a timeout as well.
    code.reset();
  }
  server->close();
  // An empty code is treated like a timeout: no token request is made.
  if (!code || code->empty()) co_return std::nullopt;
  // OAuth expects the redirect address here to equal the one in the authorization request, so the
  // same string is passed on, port included.
  co_return co_await waits_.guard(requestTokens(*code, redirectUri, verifier));
}

toolkit::Future<GoogleCredentials> GoogleDesktopSignIn::requestTokens(std::string code, std::string redirectUri,
                                                                      std::string verifier) {
  platform::HttpRequest request;
  request.method = "POST";
  request.url = config_.tokenEndpoint;
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.headers.emplace_back("Accept", "application/json");
  // The body is form-encoded, as the OAuth token endpoint requires, so this request uses
  // sendWithLimit() without the JSON exchange of AuthService.
  request.body = encodeQuery({{"code", code},
                              {"client_id", config_.clientId},
                              {"client_secret", config_.clientSecret},
                              {"redirect_uri", redirectUri},
                              {"grant_type", "authorization_code"},
                              {"code_verifier", verifier}});
  platform::HttpResponse response;
  try {
    response = co_await waits_.guard(sendWithLimit(*http_, std::move(request), std::chrono::seconds(20)));
  } catch (const BackendCallError& e) {
    // Passes on the short code, for example "timeout", and leaves out the details.
    throw std::runtime_error("The token endpoint could not be reached (" + e.code + ")");
  }
  if (!isSuccessStatus(response.statusCode)) {
    // Reports the status but not the body of the answer.
    throw std::runtime_error("The token endpoint refused the code (status " + std::to_string(response.statusCode) + ")");
  }
  Json answer = Json::parse(response.body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) throw std::runtime_error("The token answer is not a JSON object");
  GoogleCredentials credentials;
  try {
    // A missing access token becomes an empty text and a missing ID token stays none; neither
    // fails the flow here.
    credentials.accessToken = optionalString(answer, "access_token").value_or("");
    credentials.refreshToken = optionalString(answer, "refresh_token");
    credentials.idToken = optionalString(answer, "id_token");
  } catch (const std::exception&) {
    throw std::runtime_error("The token answer has fields of the wrong type");
  }
  co_return credentials;
}

}  // namespace app
