/*
 * Runs the support chat's calls over one HTTP client. Each request goes through exchange(), which
 * adds the token, sends, checks the status and hands back a JSON object; the callers then pick
 * their part out of it. Backend call errors come out as SupportServiceException, while a malformed
 * answer can also surface as FormatError.
 */
#include "lib/account/support_service.h"

#include "lib/account/auth_exception.h"
#include "lib/account/backend_request.h"
#include "lib/utils/format_error.h"

namespace app {
namespace {

std::string describe(const std::string& code, const Json& details, std::optional<int> status) {
  return "SupportServiceException(code: " + code + ", status: " + (status ? std::to_string(*status) : "null") +
         ", details: " + detailsText(details) + ")";
}

}  // namespace

// The base is initialised before the members, so describe() reads code and details before they are
// moved away.
SupportServiceException::SupportServiceException(std::string code, Json details, std::optional<int> status)
    : std::runtime_error(describe(code, details, status)),
      code_(std::move(code)),
      details_(std::move(details)),
      status_(status) {}

SupportService::SupportService(std::shared_ptr<platform::HttpClient> client, std::string baseUrl)
    : client_(std::move(client)), baseUrl_(std::move(baseUrl)) {}

void SupportService::dispose() {
  if (ownsClient_ && client_) client_->close();
}

// The address check sits inside the try with the sending and decoding, so that a BackendCallError
// from any of them reaches callers as SupportServiceException. Exceptions of other types are not
// translated.
toolkit::Future<Json> SupportService::exchange(std::string method, std::string path, std::string token,
                                               std::optional<Json> body) {
  try {
    platform::HttpRequest request;
    request.method = method;
    request.url = checkedBackendBase(baseUrl_) + path;
    request.headers.emplace_back("Authorization", "Bearer " + token);
    request.headers.emplace_back("Accept", "application/json");
    if (body) {
      request.headers.emplace_back("Content-Type", "application/json");
      request.body = dumpCompact(*body);
    }
    auto response = co_await sendWithLimit(*client_, std::move(request), kRequestLimit);
    if (!isSuccessStatus(response.statusCode)) throw rejectionOf(response, "backendError");
    Json answer = decodeJsonBody(response);
    // The callers look up keys in the answer, so a list or a bare value is refused here for all of
    // them.
    if (!answer.is_object()) throw FormatError("The answer is not a JSON object");
    co_return answer;
  } catch (const BackendCallError& e) {
    throw SupportServiceException(e.code, e.details, e.status);
  }
}

toolkit::Future<void> SupportService::ensureThread(std::string token) {
  // The body is dropped: a success status with a JSON object is all that counts.
  co_await exchange("GET", "/api/app/support/thread", std::move(token), std::nullopt);
}

toolkit::Future<std::vector<SupportMessage>> SupportService::getMessages(std::string token, int64_t afterId) {
  std::string path = "/api/app/support/messages";
  // An afterId of 0 or less leaves the parameter out; 41 gives ?after_id=41.
  if (afterId >= 1) path += "?after_id=" + std::to_string(afterId);
  Json answer = co_await exchange("GET", std::move(path), std::move(token), std::nullopt);
  std::vector<SupportMessage> messages;
  const Json* list = presentField(answer, "messages");
  // A missing list means no messages, but a value of another kind in its place is an error.
  if (list == nullptr) co_return messages;
  if (!list->is_array()) throw FormatError("\"messages\" is not a list");
  for (const auto& element : *list) {
    if (element.is_object()) messages.push_back(SupportMessage::fromJson(element));
  }
  co_return messages;
}

toolkit::Future<SupportMessage> SupportService::sendMessage(std::string token, std::string text) {
  Json body = Json::object();
  body["text"] = text;
  Json answer = co_await exchange("POST", "/api/app/support/messages", std::move(token), std::move(body));
  const Json* message = presentField(answer, "message");
  // No status is passed, because the HTTP exchange itself succeeded and only its content is
  // unusable.
  if (message == nullptr || !message->is_object()) throw SupportServiceException("invalidResponse");
  co_return SupportMessage::fromJson(*message);
}

}  // namespace app
