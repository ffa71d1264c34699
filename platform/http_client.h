// The application's HTTP client: http and https only, redirects, time-outs, streaming with
// progress, cancellation. Results complete on the application's loop; the network work runs on
// worker threads. A request under way when the program ends (the blocking pool's shutdown) is
// cancelled.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/cancel_token.h"
#include "platform/http_transport.h"
#include "platform/http_types.h"
#include "toolkit/async/future.h"

namespace platform {

struct HttpClientOptions {
  // Used where a request sets none.
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> timeout;
};

// Bytes of the body received so far and the announced total (0 when unknown). Runs on the loop.
using HttpProgress = std::function<void(int64_t received, int64_t total)>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // The whole answer, body included. Fails with HttpException; an answer with any status is a
  // success.
  virtual toolkit::Future<HttpResponse> send(HttpRequest request, CancelToken cancel = {}) = 0;
  // Streams the body into `sink` on a worker thread (see HttpBodySink) and reports progress on
  // the loop; the response it gives has an empty body.
  virtual toolkit::Future<HttpResponse> stream(HttpRequest request, HttpBodySink sink, HttpProgress onProgress = {},
                                               CancelToken cancel = {}) = 0;
  // Aborts every request in flight (they fail with Cancelled) and refuses later ones. Any thread.
  virtual void close() = 0;

  toolkit::Future<HttpResponse> get(std::string url, HttpHeaders headers = {});
};

// The system's client: libcurl on the host, WinHTTP on Windows.
std::shared_ptr<HttpClient> createHttpClient(HttpClientOptions options = {});

// A client over any transport (tests can pass one of their own).
class TransportHttpClient : public HttpClient {
 public:
  TransportHttpClient(std::shared_ptr<HttpTransport> transport, HttpClientOptions options);
  toolkit::Future<HttpResponse> send(HttpRequest request, CancelToken cancel = {}) override;
  toolkit::Future<HttpResponse> stream(HttpRequest request, HttpBodySink sink, HttpProgress onProgress = {},
                                       CancelToken cancel = {}) override;
  void close() override;

 private:
  HttpRequest withDefaults(HttpRequest request) const;
  std::shared_ptr<HttpTransport> transport_;
  HttpClientOptions options_;
  CancelToken closed_;
};

// Answers from a handler on the loop thread, at once, without any network: for tests that
// script answers and failures. Records every request.
class FakeHttpClient : public HttpClient {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;  // may throw
  explicit FakeHttpClient(Handler handler) : handler_(std::move(handler)) {}

  toolkit::Future<HttpResponse> send(HttpRequest request, CancelToken cancel = {}) override;
  toolkit::Future<HttpResponse> stream(HttpRequest request, HttpBodySink sink, HttpProgress onProgress = {},
                                       CancelToken cancel = {}) override;
  void close() override { closed_ = true; }

  const std::vector<HttpRequest>& requests() const { return requests_; }
  bool isClosed() const { return closed_; }

 private:
  Handler handler_;
  std::vector<HttpRequest> requests_;
  bool closed_ = false;
};

}  // namespace platform
