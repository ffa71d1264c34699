/*
 * Turns calls of the account API into HTTP requests and their answers into JSON or a UserProfile.
 * A public call checks the disposed flag and any required ids or codes first; exchange() then
 * sends, tests the status and decodes, while updateUserLanguage() sends by itself and ignores the
 * body of the answer. Failures of the shared request code arrive as BackendCallError and leave as
 * AuthException. Sign-in answers from Telegram and Google both pass through parseProfilePayload(),
 * which adds the token expiry.
 */
#include "lib/account/auth_service.h"

#include <stdexcept>

#include "base/ascii.h"
#include "lib/account/backend_request.h"
#include "lib/utils/format_error.h"
#include "lib/utils/text.h"

namespace app {
namespace {

AuthException toAuthException(const BackendCallError& e) { return AuthException(e.code, e.details, e.status); }

std::string authorization(const std::string& token) { return "Bearer " + token; }

}  // namespace

AuthService::AuthService(std::shared_ptr<platform::HttpClient> client, std::string baseUrl, LogHandler log)
    : client_(std::move(client)), baseUrl_(std::move(baseUrl)), log_(std::move(log)) {}

// Ends the waits before the members go, because a request resumed later would use client_ and log_
// of a destroyed object. The client is shared and is closed in dispose(), not here.
AuthService::~AuthService() { waits_.end(); }

void AuthService::ensureNotDisposed() const {
  if (disposed_) throw std::logic_error("AuthService has been disposed");
}

void AuthService::setPreferredLanguageCode(std::optional<std::string> code) {
  if (code) {
    std::string normalized = quorvel::ToLowerAscii(trimUnicode(*code));
    // " EN " is kept as "en". With none kept, Google sign-in sends its default language.
    preferredLanguage_ = normalized.empty() ? std::nullopt : std::optional(normalized);
  } else {
    preferredLanguage_.reset();
  }
}

void AuthService::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // The waits end before the client closes, so failures caused by the closing find no request
  // still waiting for them.
  waits_.end();
  if (client_) client_->close();
}

// Parameters are taken by value because the coroutine uses them after its caller may have moved
// on; references to temporaries would dangle. Status 403 with {"error":"expired"} leaves as an
// AuthException with code "expired" and status 403; without an "error" field the code is
// "backendRejected".
toolkit::Future<Json> AuthService::exchange(std::string method, std::string path, std::optional<std::string> token,
                                            std::optional<Json> body) {
  try {
    platform::HttpRequest request;
    request.method = method;
    // Checked inside the try and before sending, so an unusable base address leaves as an
    // AuthException like a rejected request.
    request.url = checkedBackendBase(baseUrl_) + path;
    // A POST without a body, as requestTrial() makes, still declares JSON.
    if (body || method == "POST") request.headers.emplace_back("Content-Type", "application/json");
    if (token) request.headers.emplace_back("Authorization", authorization(*token));
    if (body) request.body = dumpCompact(*body);
    auto response = co_await waits_.guard(sendWithLimit(*client_, std::move(request), kRequestLimit));
    if (!isSuccessStatus(response.statusCode)) throw rejectionOf(response, "backendRejected");
    Json answer = decodeJsonBody(response);
    // FormatError passes the handler below unchanged; exchangeCredentialsForSession() is where it
    // becomes an AuthException.
    if (!answer.is_object()) throw FormatError("The answer is not a JSON object");
    co_return answer;
  } catch (const BackendCallError& e) {
    throw toAuthException(e);
  }
}

toolkit::Future<Json> AuthService::postJson(std::string path, Json body) {
  return exchange("POST", std::move(path), std::nullopt, std::move(body));
}

toolkit::Future<Json> AuthService::postJsonAuthorized(std::string path, std::string token, Json body) {
  return exchange("POST", std::move(path), std::move(token), std::move(body));
}

toolkit::Future<Json> AuthService::getJsonAuthorized(std::string path, std::string token) {
  return exchange("GET", std::move(path), std::move(token), std::nullopt);
}

toolkit::Future<Json> AuthService::requestTelegramLoginCode(std::string telegramUserId) {
  ensureNotDisposed();
  std::string id = trimUnicode(telegramUserId);
  // Tested after trimming, so an id of blanks fails here and no request is sent.
  if (id.empty()) throw AuthException("telegram_user_id_required");
  Json body = Json::object();
  body["telegram_user_id"] = id;
  co_return co_await waits_.guard(postJson("/api/app/tg/request-code", std::move(body)));
}

toolkit::Future<UserProfile> AuthService::verifyTelegramLoginCode(std::string telegramUserId, std::string code) {
  ensureNotDisposed();
  std::string id = trimUnicode(telegramUserId);
  std::string trimmedCode = trimUnicode(code);
  if (id.empty()) throw AuthException("telegram_user_id_required");
  if (trimmedCode.empty()) throw AuthException("code_required");
  Json body = Json::object();
  body["telegram_user_id"] = id;
  body["code"] = trimmedCode;
  Json answer = co_await waits_.guard(postJson("/api/app/tg/verify-code", std::move(body)));
  // The answer may lack an email; the trimmed Telegram id is passed as its fallback.
  co_return parseProfilePayload(answer, std::nullopt, id, std::nullopt);
}

toolkit::Future<Json> AuthService::fetchProfile(std::string token) {
  ensureNotDisposed();
  co_return co_await waits_.guard(getJsonAuthorized("/api/app/profile", std::move(token)));
}

toolkit::Future<Json> AuthService::fetchHwidDevices(std::string token) {
  ensureNotDisposed();
  co_return co_await waits_.guard(getJsonAuthorized("/api/app/hwid", std::move(token)));
}

toolkit::Future<Json> AuthService::requestTrial(std::string token) {
  ensureNotDisposed();
  // Goes to exchange() directly to send no body at all, whereas spendPartnerBalance() posts an
  // empty object.
  co_return co_await waits_.guard(exchange("POST", "/api/app/request-trial", std::move(token), std::nullopt));
}

toolkit::Future<Json> AuthService::spendPartnerBalance(std::string token) {
  ensureNotDisposed();
  co_return co_await waits_.guard(postJsonAuthorized("/api/app/partner/spend", std::move(token), Json::object()));
}

toolkit::Future<Json> AuthService::requestPartnerWithdraw(std::string token, std::optional<std::string> method,
                                                          std::optional<std::string> details,
                                                          std::optional<std::string> bank) {
  ensureNotDisposed();
  Json body = Json::object();
  // The three keys are written even when a value is absent, so the body keeps one shape.
  body["method"] = optionalToJson(method);
  body["details"] = optionalToJson(details);
  body["bank"] = optionalToJson(bank);
  co_return co_await waits_.guard(postJsonAuthorized("/api/app/partner/withdraw", std::move(token), std::move(body)));
}

// Skips exchange() because success here depends on the status alone: a 2xx answer with an empty
// body passes, where exchange() would fail it as "invalidResponse". The preferred language kept
// for sign-in is not changed.
toolkit::Future<void> AuthService::updateUserLanguage(std::string token, std::string languageCode) {
  ensureNotDisposed();
  try {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = checkedBackendBase(baseUrl_) + "/api/app/user/language";
    request.headers.emplace_back("Content-Type", "application/json");
    request.headers.emplace_back("Authorization", authorization(token));
    Json body = Json::object();
    body["language"] = languageCode;
    request.body = dumpCompact(body);
    auto response = co_await waits_.guard(sendWithLimit(*client_, std::move(request), kLanguageLimit));
    if (!isSuccessStatus(response.statusCode)) throw rejectionOf(response, "backendRejected");
  } catch (const BackendCallError& e) {
    throw toAuthException(e);
  }
}

std::optional<DateTime> resolveExpiry(const Json& payload) {
  const Json* access = presentField(payload, "accessExpiresAt");
  // A non-empty text settles the expiry alone: "expiresIn" is not consulted even if the text does
  // not parse. A number or an empty text here falls through, so {"expiresIn":3600} gives one hour
  // from now.
  if (access != nullptr && access->is_string() && !access->get_ref<const std::string&>().empty()) {
    return DateTime::tryParse(access->get_ref<const std::string&>());
  }
  return expiresFromDelta(presentField(payload, "expiresIn"));
}

UserProfile AuthService::parseProfilePayload(const Json& payload, std::optional<std::string> fallbackAvatarUrl,
                                             std::optional<std::string> fallbackEmail,
                                             std::optional<std::string> fallbackDisplayName) const {
  return UserProfile::fromBackend(payload, std::move(fallbackAvatarUrl), std::move(fallbackEmail),
                                  std::move(fallbackDisplayName), resolveExpiry(payload));
}

toolkit::Future<UserProfile> AuthService::exchangeCredentialsForSession(std::string idToken, bool silently) {
  try {
    if (idToken.empty()) {
      log("Auth: missing idToken from Google credentials");
      // Thrown inside the try, so the handler below logs it too and passes it on with its code.
      throw AuthException("missingIdToken");
    }
    Json body = Json::object();
    body["idToken"] = idToken;
    body["language"] = preferredLanguage_.value_or("ru");
    body["silently"] = silently;
    Json answer = co_await waits_.guard(postJson("/api/app/auth/google", std::move(body)));
    // Reading the profile is part of the try: an answer that cannot be turned into a profile also
    // ends as "authorizationFailed".
    co_return parseProfilePayload(answer, std::nullopt, std::string(), std::nullopt);
  } catch (const AuthException& e) {
    log(std::string("Auth: authorization failed: ") + e.what());
    throw;
  } catch (const std::exception& e) {
    log(std::string("Auth: authorization failed: ") + e.what());
    throw AuthException("authorizationFailed", Json(e.what()));
  }
}

}  // namespace app
