/*
 * Sends one request under a time limit and reduces the ways it can fail to BackendCallError with a
 * short code. Callers check the base address, send, test the status, then use decodeJsonBody() for
 * a success or rejectionOf() for the rest.
 */
#include "lib/account/backend_request.h"

#include "platform/http_types.h"
#include "toolkit/async/combinators.h"

namespace app {

std::string checkedBackendBase(std::string_view configured) {
  try {
    return checkedBackendAddress(configured);
  } catch (const BackendAddressError& e) {
    throw BackendCallError(kNotConfiguredCode, e.what());
  }
}

toolkit::Future<platform::HttpResponse> sendWithLimit(platform::HttpClient& client, platform::HttpRequest request,
                                                      toolkit::Duration limit) {
  // The limit is given to the client and also enforced by withTimeout below, so either one may end
  // the wait; both give "timeout".
  request.timeout = limit;
  // A 3xx comes back as an ordinary answer, which isSuccessStatus() refuses, so the bearer token
  // is not carried on to a redirect target.
  request.followRedirects = false;
  try {
    co_return co_await toolkit::withTimeout(client.send(std::move(request)), limit);
  } catch (const toolkit::TimeoutException&) {
    throw BackendCallError("timeout", "The request timed out");
  } catch (const platform::HttpException& e) {
    if (e.kind() == platform::HttpException::Kind::Timeout) throw BackendCallError("timeout", "The request timed out");
    throw BackendCallError("network", "The backend could not be reached");
  } catch (const platform::PlatformException&) {
    throw BackendCallError("network", "The backend could not be reached");
  }
}

Json decodeJsonBody(const platform::HttpResponse& response) {
  try {
    return Json::parse(response.body);
  } catch (const Json::exception&) {
    throw BackendCallError("invalidResponse", "The answer is not valid JSON");
  }
}

BackendCallError rejectionOf(const platform::HttpResponse& response, const std::string& fallbackCode) {
  // Parses without throwing: an HTML error page must still yield a rejection with its status.
  Json decoded = Json::parse(response.body, nullptr, false);
  if (!decoded.is_discarded() && decoded.is_object()) {
    const Json* error = presentField(decoded, "error");
    std::string code = fallbackCode;
    // An "error" that is not a text becomes its compact JSON: {"error":{"id":7}} gives the code
    // {"id":7}.
    if (error != nullptr) code = error->is_string() ? error->get<std::string>() : dumpCompact(*error);
    return BackendCallError(std::move(code), std::move(decoded), response.statusCode);
  }
  return BackendCallError(fallbackCode, Json(response.body), response.statusCode);
}

}  // namespace app
