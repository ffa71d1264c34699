// The blocking core of the HTTP client: one exchange without redirects (libcurl on the host,
// WinHTTP on Windows), and performHttp, which follows redirects on top of it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "platform/cancel_token.h"
#include "platform/http_types.h"
#include "platform/url.h"

namespace platform {

struct HttpExchange {
  std::string method;
  Url url;  // http or https, with a host
  const HttpHeaders* headers = nullptr;
  const std::string* body = nullptr;
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> idleTimeout;  // no byte moving for this long fails
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Sends one request and reads its answer. With a sink, the head goes to sink.onResponse and
  // the body to sink.onChunk (skipped when onResponse says false); without one the body is
  // collected in the result. Throws HttpException; exceptions of the sink pass through.
  virtual HttpResponse exchange(const HttpExchange& exchange, HttpBodySink* sink, const CancelToken& cancel) = 0;
};

// libcurl or WinHTTP.
std::unique_ptr<HttpTransport> createSystemHttpTransport();

// A whole request: checks the address, follows redirects (http and https only, at most
// request.maxRedirects), keeps to the overall time-out. Blocking.
HttpResponse performHttp(HttpTransport& transport, const HttpRequest& request, HttpBodySink* sink,
                         const CancelToken& cancel);

}  // namespace platform
