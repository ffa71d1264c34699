// HTTP exchanges through WinHTTP. The blocking WinHTTP calls run on a thread of their own; the
// caller's thread waits for the head and the body chunks and leaves at once on a cancel, at the
// deadline or when the exchange stays idle; a WinHTTP call still waiting then is ended by closing
// its request handle (Wine's WinHTTP ignores that: there the call ends at its WinHTTP time-out,
// which is never left unlimited). Sink callbacks run on the caller's thread only.
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/win32/wide_text.h"
#include "platform/http_header_parse.h"
#include "platform/http_transport.h"
#include "toolkit/async/detached_thread.h"

namespace platform {
namespace {

using quorvel::Utf8FromWide;
using quorvel::WideFromUtf8;
using Kind = HttpException::Kind;
using Clock = std::chrono::steady_clock;

std::string failureText(const char* call, DWORD error) {
  return std::string("HTTP: ") + call + " failed (error " + std::to_string(error) + ")";
}

HttpException failure(const char* call, DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what Wine's WinHTTP reports for some of its time-outs
      return HttpException(Kind::Timeout, "HTTP request timed out");
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL: return HttpException(Kind::BadUrl, failureText(call, error));
    case ERROR_WINHTTP_OPERATION_CANCELLED: return HttpException(Kind::Cancelled, "request cancelled");
    default: return HttpException(Kind::Network, failureText(call, error));
  }
}

// WinHTTP's own defaults.
constexpr DWORD kDefaultConnectMs = 60000;
constexpr DWORD kDefaultTransferMs = 30000;
constexpr DWORD kDefaultResponseMs = 90000;

struct InternetHandle {
  HINTERNET h = nullptr;
  ~InternetHandle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// What the WinHTTP thread and the caller's thread share.
struct Exchange {
  // Copied in: the WinHTTP thread may outlive the caller's request.
  std::string method;
  Url url;
  HttpHeaders headers;
  std::string body;
  DWORD connectMs = 0;
  DWORD waitMs = 0;  // 0 = no limit
  DWORD idleMs = 0;  // 0 = no limit

  std::mutex mutex;
  std::condition_variable changed;
  std::optional<HttpResponse> head;
  bool headAnswered = false;
  bool wantBody = true;
  std::deque<std::string> chunks;
  bool finished = false;
  std::exception_ptr error;
  bool abandoned = false;  // the caller left; stop as soon as possible
  bool cancelled = false;
  // With an idle time-out: when a byte last arrived or the request went out.
  std::optional<Clock::time_point> lastActivity;
  // The request handle may be closed by the caller's thread only while a WinHTTP call waits on
  // it; after that the WinHTTP thread never touches it again.
  HINTERNET request = nullptr;
  bool inCall = false;
  bool closedByCaller = false;

  void markActivity() {
    std::lock_guard lock(mutex);
    lastActivity = Clock::now();
    changed.notify_all();
  }
  // The caller leaves: a WinHTTP call that waits is ended by closing its handle.
  void abandon() {
    HINTERNET toClose = nullptr;
    {
      std::lock_guard lock(mutex);
      abandoned = true;
      if (inCall && !closedByCaller && request) {
        closedByCaller = true;
        toClose = request;
      }
      changed.notify_all();
    }
    if (toClose) WinHttpCloseHandle(toClose);
  }
};

// Runs one WinHTTP call on the request handle (see Exchange::request); false when it failed,
// with the error kept for GetLastError. Throws Cancelled once the caller has left.
template <class F>
bool callOnRequest(Exchange& ex, F&& call) {
  {
    std::lock_guard lock(ex.mutex);
    if (ex.abandoned) throw HttpException(Kind::Cancelled, "request cancelled");
    ex.inCall = true;
  }
  const BOOL ok = call();
  const DWORD error = GetLastError();
  {
    std::lock_guard lock(ex.mutex);
    ex.inCall = false;
    if (ex.closedByCaller || ex.abandoned) throw HttpException(Kind::Cancelled, "request cancelled");
  }
  SetLastError(error);
  return ok != FALSE;
}

// Closes the request handle when the WinHTTP thread ends, unless the caller closed it.
struct RequestHandle {
  Exchange& ex;
  ~RequestHandle() {
    HINTERNET h = nullptr;
    {
      std::lock_guard lock(ex.mutex);
      if (!ex.closedByCaller) h = ex.request;
      ex.request = nullptr;
    }
    if (h) WinHttpCloseHandle(h);
  }
};

HttpResponse readHead(HINTERNET request) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) throw failure("WinHttpQueryHeaders", GetLastError());
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size, WINHTTP_NO_HEADER_INDEX))
    throw failure("WinHttpQueryHeaders", GetLastError());
  raw.resize(size / sizeof(wchar_t));
  HttpResponse response;
  std::string text = Utf8FromWide(raw);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    parseHeaderLine(std::string_view(text).substr(pos, end - pos), response);
    pos = end + 2;
  }
  DWORD status = 0, statusSize = sizeof status;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &status,
                          &statusSize, WINHTTP_NO_HEADER_INDEX))
    response.statusCode = static_cast<int>(status);
  return response;
}

// The WinHTTP side of one exchange.
void runExchange(const std::shared_ptr<Exchange>& ex) {
  InternetHandle session, connection;
  session.h = WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session.h) throw failure("WinHttpOpen", GetLastError());
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
  WinHttpSetOption(session.h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
  connection.h = WinHttpConnect(session.h, WideFromUtf8(ex->url.host).c_str(), static_cast<INTERNET_PORT>(ex->url.effectivePort()), 0);
  if (!connection.h) throw failure("WinHttpConnect", GetLastError());
  HINTERNET request = WinHttpOpenRequest(connection.h, WideFromUtf8(ex->method).c_str(), WideFromUtf8(ex->url.requestTarget()).c_str(),
                                         nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         ex->url.scheme == "https" ? WINHTTP_FLAG_SECURE : 0);
  if (!request) throw failure("WinHttpOpenRequest", GetLastError());
  {
    std::lock_guard lock(ex->mutex);
    ex->request = request;
  }
  RequestHandle closeAtEnd{*ex};

  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
  WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  // 0 would be no limit to WinHTTP: what the request leaves open keeps WinHTTP's own defaults,
  // so that a call nobody waits for any more still ends.
  DWORD connectMs = ex->connectMs ? ex->connectMs : ex->waitMs;
  if (connectMs == 0) connectMs = kDefaultConnectMs;
  DWORD transferMs = ex->waitMs;
  if (ex->idleMs && (transferMs == 0 || ex->idleMs < transferMs)) transferMs = ex->idleMs;
  const DWORD headMs = transferMs ? transferMs : kDefaultResponseMs;
  if (transferMs == 0) transferMs = kDefaultTransferMs;
  WinHttpSetTimeouts(request, static_cast<int>(connectMs), static_cast<int>(connectMs), static_cast<int>(transferMs),
                     static_cast<int>(transferMs));
  DWORD responseMs = headMs;
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof responseMs);

  std::wstring headerText;
  for (const auto& [name, value] : ex->headers) headerText += WideFromUtf8(name) + L": " + WideFromUtf8(value) + L"\r\n";
  if (!headerText.empty() &&
      !WinHttpAddRequestHeaders(request, headerText.c_str(), static_cast<DWORD>(headerText.size()),
                                WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
    throw failure("WinHttpAddRequestHeaders", GetLastError());

  auto* body = ex->body.empty() ? WINHTTP_NO_REQUEST_DATA : ex->body.data();
  auto bodySize = static_cast<DWORD>(ex->body.size());
  if (!callOnRequest(*ex, [&] { return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, bodySize, bodySize, 0); }))
    throw failure("WinHttpSendRequest", GetLastError());
  ex->markActivity();
  if (!callOnRequest(*ex, [&] { return WinHttpReceiveResponse(request, nullptr); }))
    throw failure("WinHttpReceiveResponse", GetLastError());

  {
    std::unique_lock lock(ex->mutex);
    ex->lastActivity = Clock::now();
    ex->head = readHead(request);
    ex->changed.notify_all();
    ex->changed.wait(lock, [&] { return ex->headAnswered || ex->abandoned; });
    if (ex->abandoned || !ex->wantBody || ex->method == "HEAD") return;
  }
  for (;;) {
    // Ask what has arrived first: a read of a larger size may wait to fill its buffer.
    DWORD available = 0;
    if (!callOnRequest(*ex, [&] { return WinHttpQueryDataAvailable(request, &available); }))
      throw failure("WinHttpQueryDataAvailable", GetLastError());
    if (available == 0) return;
    std::string buffer(std::min<DWORD>(available, 1024 * 1024), '\0');
    DWORD read = 0;
    if (!callOnRequest(*ex, [&] { return WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read); }))
      throw failure("WinHttpReadData", GetLastError());
    if (read == 0) return;
    buffer.resize(read);
    std::unique_lock lock(ex->mutex);
    ex->lastActivity = Clock::now();
    ex->changed.wait(lock, [&] { return ex->chunks.size() < 8 || ex->abandoned; });
    if (ex->abandoned) return;
    ex->chunks.push_back(std::move(buffer));
    ex->changed.notify_all();
  }
}

class WinHttpTransport : public HttpTransport {
 public:
  HttpResponse exchange(const HttpExchange& in, HttpBodySink* sink, const CancelToken& cancel) override {
    auto ex = std::make_shared<Exchange>();
    ex->method = in.method;
    ex->url = in.url;
    ex->headers = *in.headers;
    ex->body = *in.body;
    if (in.connectTimeout) ex->connectMs = static_cast<DWORD>(std::max<int64_t>(1, in.connectTimeout->count()));
    if (in.deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*in.deadline - Clock::now()).count();
      if (left <= 0) throw HttpException(Kind::Timeout, "HTTP request timed out");
      ex->waitMs = static_cast<DWORD>(left);
    }
    if (in.idleTimeout) {
      ex->idleMs = static_cast<DWORD>(std::max<int64_t>(1, in.idleTimeout->count()));
      // Until the request is out, the connect time-out comes before the idle time.
      ex->lastActivity = Clock::now() + in.connectTimeout.value_or(std::chrono::milliseconds(0));
    }

    toolkit::startDetachedThread([ex] {
      try {
        runExchange(ex);
      } catch (...) {
        std::lock_guard lock(ex->mutex);
        ex->error = std::current_exception();
      }
      std::lock_guard lock(ex->mutex);
      ex->finished = true;
      ex->changed.notify_all();
    });

    auto registration = cancel.onCancel([ex] {
      std::lock_guard lock(ex->mutex);
      ex->cancelled = true;
      ex->changed.notify_all();
    });

    HttpResponse response;
    bool headSeen = false;
    std::unique_lock lock(ex->mutex, std::defer_lock);
    try {
      lock.lock();
      for (;;) {
        auto ready = [&] { return ex->cancelled || ex->finished || !ex->chunks.empty() || (ex->head && !headSeen); };
        // The deadline, or the end of the allowed idle time once the request is out.
        auto until = [&]() -> std::optional<Clock::time_point> {
          std::optional<Clock::time_point> end = in.deadline;
          if (in.idleTimeout && ex->lastActivity) {
            const auto idleEnd = *ex->lastActivity + *in.idleTimeout;
            if (!end || idleEnd < *end) end = idleEnd;
          }
          return end;
        };
        while (!ready()) {
          const auto end = until();
          if (!end) {
            ex->changed.wait(lock);
          } else if (Clock::now() >= *end) {
            throw HttpException(Kind::Timeout, "HTTP request timed out");
          } else {
            ex->changed.wait_until(lock, *end);
          }
        }
        if (ex->cancelled) throw HttpException(Kind::Cancelled, "request cancelled");
        if (ex->head && !headSeen) {
          headSeen = true;
          response = *ex->head;
          lock.unlock();
          bool want = !sink || !sink->onResponse || sink->onResponse(response);
          lock.lock();
          ex->wantBody = want;
          ex->headAnswered = true;
          ex->changed.notify_all();
          continue;
        }
        if (!ex->chunks.empty()) {
          std::string chunk = std::move(ex->chunks.front());
          ex->chunks.pop_front();
          ex->changed.notify_all();
          lock.unlock();
          if (!sink) response.body += chunk;
          else if (sink->onChunk) sink->onChunk(chunk);
          lock.lock();
          continue;
        }
        if (ex->finished) {
          if (ex->error) std::rethrow_exception(ex->error);
          return response;
        }
      }
    } catch (...) {
      if (lock.owns_lock()) lock.unlock();
      ex->abandon();
      throw;
    }
  }
};

}  // namespace

std::unique_ptr<HttpTransport> createSystemHttpTransport() { return std::make_unique<WinHttpTransport>(); }

}  // namespace platform
