// What the backend clients share: the checked base address, one JSON exchange with a time
// limit, and the reading of an answer into a JSON value or a rejection. Failure texts are fixed
// descriptions: they never quote an address, a body or a token.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lib/utils/json_fields.h"
#include "lib/utils/service_address.h"
#include "platform/http_client.h"
#include "toolkit/async/future.h"

namespace app {

// A failure of one backend exchange, before the service turns it into its own exception.
class BackendCallError : public std::runtime_error {
 public:
  BackendCallError(std::string code, Json details, std::optional<int> status = std::nullopt)
      : std::runtime_error("Backend call failed: " + code),
        code(std::move(code)),
        details(std::move(details)),
        status(status) {}
  std::string code;
  Json details;
  std::optional<int> status;
};

inline constexpr char kNotConfiguredCode[] = "notConfigured";

// checkedBackendAddress (lib/utils/service_address.h) failing with BackendCallError
// "notConfigured" and its text.
std::string checkedBackendBase(std::string_view configured);

// Sends with the limit for the whole exchange. No answer in time: "timeout"; a socket or client
// failure: "network". Any status is an answer.
toolkit::Future<platform::HttpResponse> sendWithLimit(platform::HttpClient& client, platform::HttpRequest request,
                                                      toolkit::Duration limit);

// The JSON of a 2xx answer; a body that is not JSON gives "invalidResponse".
Json decodeJsonBody(const platform::HttpResponse& response);
// The rejection of a status outside 2xx: the "error" of a JSON object answer, else
// `fallbackCode`; details the decoded object or the answer's text.
BackendCallError rejectionOf(const platform::HttpResponse& response, const std::string& fallbackCode);

inline bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

}  // namespace app
