#include "lib/account/backend_request.h"

#include "base/ascii.h"
#include "lib/utils/text.h"
#include "lib/utils/uri.h"
#include "platform/http_types.h"
#include "toolkit/async/combinators.h"

namespace app {

bool isLoopbackHost(std::string_view host) {
  const std::string h = quorvel::ToLowerAscii(host);
  return h == "localhost" || h == "::1" || startsWith(h, "127.");
}

std::string checkedBackendBase(std::string_view configured) {
  std::string base = trimAscii(configured);
  if (base.empty()) throw BackendCallError(kNotConfiguredCode, "The backend address is not configured");
  while (!base.empty() && base.back() == '/') base.pop_back();
  try {
    const Uri uri = Uri::parse(base);
    const bool secure = uri.scheme == "https";
    const bool loopback = uri.scheme == "http" && isLoopbackHost(uri.host);
    if (uri.host.empty() || !(secure || loopback) || uri.query || uri.fragment) {
      throw BackendCallError(kNotConfiguredCode, "The backend address is not an https origin");
    }
  } catch (const BackendCallError&) {
    throw;
  } catch (const std::exception&) {
    throw BackendCallError(kNotConfiguredCode, "The backend address is not an https origin");
  }
  return base;
}

toolkit::Future<platform::HttpResponse> sendWithLimit(platform::HttpClient& client, platform::HttpRequest request,
                                                      toolkit::Duration limit) {
  request.timeout = limit;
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
  Json decoded = Json::parse(response.body, nullptr, false);
  if (!decoded.is_discarded() && decoded.is_object()) {
    const Json* error = presentField(decoded, "error");
    std::string code = fallbackCode;
    if (error != nullptr) code = error->is_string() ? error->get<std::string>() : dumpCompact(*error);
    return BackendCallError(std::move(code), std::move(decoded), response.statusCode);
  }
  return BackendCallError(fallbackCode, Json(response.body), response.statusCode);
}

}  // namespace app
