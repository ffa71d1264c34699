/*
 * Runs each HTTP request as a blocking job on the pool and hands the caller a future for its
 * result. send and stream first refuse a closed client, then copy the transport, the completed
 * request and the cancel tokens into the job, so a running job does not use the client object
 * itself. On the worker, one token joins all the reasons to stop and goes to performHttp, which
 * does the exchange. The fake client follows the same rules for closing and cancelling but calls
 * its handler directly on the calling thread.
 */
#include "platform/http_client.h"

#include <stop_token>

#include "toolkit/async/blocking.h"

namespace platform {

using Kind = HttpException::Kind;

namespace {

// One request's cancel, raised by its caller, by the client's close() or by the program's end
// (the blocking pool's stop). Lives on the worker thread for the request.
class RequestCancel {
 public:
  // Each Raise holds a copy of the token, and copies share one cancelled state, so whichever
  // source fires first cancels the request. If the pool's stop was requested before this point,
  // the stop_callback runs Raise inside the constructor and the request starts out cancelled.
  RequestCancel(const CancelToken& caller, const CancelToken& closed, const std::stop_token& end)
      : byCaller_(caller.onCancel(Raise{token})), byClose_(closed.onCancel(Raise{token})), byEnd_(end, Raise{token}) {}
  // Must stay declared before the registrations: members are initialised in declaration order, and
  // the registrations copy this token.
  const CancelToken token;

 private:
  struct Raise {
    CancelToken token;
    void operator()() const { token.cancel(); }
  };
  CancelToken::Registration byCaller_;
  CancelToken::Registration byClose_;
  std::stop_callback<Raise> byEnd_;
};

}  // namespace

toolkit::Future<HttpResponse> HttpClient::get(std::string url, HttpHeaders headers) {
  HttpRequest request;
  request.url = std::move(url);
  request.headers = std::move(headers);
  return send(std::move(request));
}

std::shared_ptr<HttpClient> createHttpClient(HttpClientOptions options) {
  return std::make_shared<TransportHttpClient>(std::shared_ptr<HttpTransport>(createSystemHttpTransport()), options);
}

TransportHttpClient::TransportHttpClient(std::shared_ptr<HttpTransport> transport, HttpClientOptions options)
    : transport_(std::move(transport)), options_(options) {}

HttpRequest TransportHttpClient::withDefaults(HttpRequest request) const {
  // Only a missing value is filled in, so a request's own time-out wins. With 30 s in the options
  // and 5 s in the request, 5 s is used; with neither, the field stays empty.
  if (!request.connectTimeout) request.connectTimeout = options_.connectTimeout;
  if (!request.timeout) request.timeout = options_.timeout;
  return request;
}

// The jobs hold copies of this token, so one cancel reaches every request under way, and later
// calls see it as cancelled.
void TransportHttpClient::close() { closed_.cancel(); }

toolkit::Future<HttpResponse> TransportHttpClient::send(HttpRequest request, CancelToken cancel) {
  if (closed_.isCancelled()) return toolkit::Future<HttpResponse>::error(std::make_exception_ptr(HttpException(Kind::Cancelled, "client closed")));
  auto work = [transport = transport_, request = withDefaults(std::move(request)), cancel, closed = closed_](std::stop_token end) {
    // Lives until performHttp returns, which keeps all three sources connected for the whole
    // exchange.
    RequestCancel anyCancel(cancel, closed, end);
    return performHttp(*transport, request, nullptr, anyCancel.token);
  };
  return toolkit::runBlocking(std::move(work));
}

toolkit::Future<HttpResponse> TransportHttpClient::stream(HttpRequest request, HttpBodySink sink, HttpProgress onProgress,
                                                          CancelToken cancel) {
  if (closed_.isCancelled()) return toolkit::Future<HttpResponse>::error(std::make_exception_ptr(HttpException(Kind::Cancelled, "client closed")));
  // Taken here because the job runs on a worker thread. When the caller has no current loop the
  // link is null and no progress is reported.
  std::shared_ptr<toolkit::LoopLink> loop = toolkit::EventLoop::current() ? toolkit::EventLoop::current()->link() : nullptr;
  auto work = [transport = transport_, request = withDefaults(std::move(request)), sink = std::move(sink),
               onProgress = std::move(onProgress), cancel, closed = closed_, loop](std::stop_token end) {
    RequestCancel anyCancel(cancel, closed, end);
    const CancelToken& either = anyCancel.token;
    int64_t received = 0, total = 0;
    HttpBodySink counting;
    // These lambdas refer to locals of the job, which is sound because performHttp blocks until
    // the last callback has run.
    counting.onResponse = [&](const HttpResponse& head) {
      total = head.contentLength().value_or(0);
      return sink.onResponse ? sink.onResponse(head) : true;
    };
    counting.onChunk = [&](std::string_view chunk) {
      // Checked before the chunk is passed on, so the sink gets no more data once the cancel is
      // seen.
      if (either.isCancelled()) throw HttpException(Kind::Cancelled, "request cancelled");
      if (sink.onChunk) sink.onChunk(chunk);
      received += static_cast<int64_t>(chunk.size());
      // The counts are copied into the posted call, since the worker goes on changing them. For a
      // total of 1000 and chunks of 400 and 600 the loop sees (400, 1000) and then (1000, 1000).
      if (onProgress && loop) loop->post([onProgress, received, total] { onProgress(received, total); });
    };
    return performHttp(*transport, request, &counting, either);
  };
  return toolkit::runBlocking(std::move(work));
}

toolkit::Future<HttpResponse> FakeHttpClient::send(HttpRequest request, CancelToken cancel) {
  // Recorded before the checks, so requests refused as closed or cancelled are listed too.
  requests_.push_back(request);
  try {
    if (closed_ || cancel.isCancelled()) throw HttpException(Kind::Cancelled, closed_ ? "client closed" : "request cancelled");
    return toolkit::Future<HttpResponse>::value(handler_(request));
  } catch (...) {
    return toolkit::Future<HttpResponse>::error(std::current_exception());
  }
}

toolkit::Future<HttpResponse> FakeHttpClient::stream(HttpRequest request, HttpBodySink sink, HttpProgress onProgress,
                                                     CancelToken cancel) {
  requests_.push_back(request);
  try {
    if (closed_ || cancel.isCancelled()) throw HttpException(Kind::Cancelled, closed_ ? "client closed" : "request cancelled");
    HttpResponse response = handler_(request);
    // The body is taken out before the head is shown, so neither onResponse nor the final response
    // carries it, as with a real stream.
    std::string body = std::move(response.body);
    response.body.clear();
    bool wanted = !sink.onResponse || sink.onResponse(response);
    if (wanted && !body.empty()) {
      // The whole body arrives as one chunk with one progress call. An exception from the handler,
      // the sink or the progress callback becomes a failed future.
      if (sink.onChunk) sink.onChunk(body);
      if (onProgress) onProgress(static_cast<int64_t>(body.size()), response.contentLength().value_or(0));
    }
    return toolkit::Future<HttpResponse>::value(std::move(response));
  } catch (...) {
    return toolkit::Future<HttpResponse>::error(std::current_exception());
  }
}

}  // namespace platform
