// HTTP exchanges through libcurl's multi interface, so that a cancel wakes the transfer at once.
#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <mutex>

#include "base/url_text.h"
#include "platform/http_header_parse.h"
#include "platform/http_transport.h"

namespace platform {
namespace {

using Kind = HttpException::Kind;
using Clock = std::chrono::steady_clock;

void initCurl() {
  static std::once_flag once;
  // Global set-up runs once per process; transports created at the same time on other threads wait
  // for it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one exchange, shared by the libcurl callbacks through their user pointer. The callbacks
// run inside curl_multi_perform on the exchanging thread, so it needs no lock, but it must stay at
// one address until the transfer is over.
struct Transfer {
  HttpResponse response;
  // Bytes moved so far (both ways) and when that count last changed.
  curl_off_t moved = 0;
  Clock::time_point lastActivity = Clock::now();
  HttpBodySink* sink = nullptr;
  bool headDelivered = false;
  bool skipBody = false;
  std::exception_ptr sinkError;

  // The head goes out once the first body byte arrives or the transfer ends.
  bool deliverHead() {
    // Later calls repeat the first answer, so the sink sees the head only once.
    if (headDelivered) return !skipBody;
    headDelivered = true;
    if (sink && sink->onResponse) {
      try {
        skipBody = !sink->onResponse(response);
      } catch (...) {
        // Kept for exchange to rethrow, because a C++ exception must not pass through libcurl's C
        // code.
        sinkError = std::current_exception();
        skipBody = true;
      }
    }
    return !skipBody;
  }
};

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<Transfer*>(user);
  // libcurl also calls this when nothing has moved, so only a changed sum counts as activity.
  // Returning 0 lets the transfer go on.
  if (downloaded + uploaded != t->moved) {
    t->moved = downloaded + uploaded;
    t->lastActivity = Clock::now();
  }
  return 0;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->lastActivity = Clock::now();
  parseHeaderLine(std::string_view(data, size * count), t->response);
  // Any other count would make libcurl fail the transfer, so ignored lines are reported as
  // consumed too.
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Reached when the sink declined the body or threw. libcurl then ends with CURLE_WRITE_ERROR,
  // and exchange tells the two cases apart by sinkError and skipBody.
  if (!t->deliverHead()) return CURL_WRITEFUNC_ERROR;
  if (!t->sink) {
    t->response.body.append(data, n);
    return n;
  }
  try {
    if (t->sink->onChunk) t->sink->onChunk(std::string_view(data, n));
  } catch (...) {
    t->sinkError = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

// Owns the libcurl objects of one exchange. The easy handle leaves the multi handle before either
// is cleaned up, and the header list goes last because the easy handle refers to it.
struct CurlHandles {
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  curl_slist* headers = nullptr;
  ~CurlHandles() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
  }
};

bool hasHeader(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key.size() != name.size()) continue;
    bool same = true;
    // Only the key is lowered, so name must be given in lower case.
    for (size_t i = 0; i < key.size() && same; ++i) same = std::tolower(static_cast<unsigned char>(key[i])) == name[i];
    if (same) return true;
  }
  return false;
}

// Only the kind of failure: libcurl's detail text names the host, address and port.
HttpException failure(CURLcode code) {
  const std::string text = curl_easy_strerror(code);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return HttpException(Kind::Timeout, "HTTP request timed out");
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return HttpException(Kind::BadUrl, "HTTP: " + text);
    default: return HttpException(Kind::Network, "HTTP: " + text);
  }
}

class CurlTransport : public HttpTransport {
 public:
  CurlTransport() { initCurl(); }

  HttpResponse exchange(const HttpExchange& ex, HttpBodySink* sink, const CancelToken& cancel) override {
    CurlHandles h;
    if (!h.easy || !h.multi) throw HttpException(Kind::Network, "HTTP: libcurl initialisation failed");
    Transfer transfer;
    transfer.sink = sink;
    std::string url = ex.url.scheme + "://" + quorvel::HostForAuthority(ex.url.host) +
                      ":" + std::to_string(ex.url.effectivePort()) + ex.url.requestTarget();

    CURL* e = h.easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are left to performHttp, which checks each target and filters the headers.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals, which do not suit worker threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    // At least 1, since 0 would select libcurl's own default.
    if (ex.connectTimeout) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, ex.connectTimeout->count())));
    if (ex.deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*ex.deadline - Clock::now()).count();
      // Must not reach libcurl as 0, which means no limit. The deadline may already have been used
      // up by earlier redirects.
      if (left <= 0) throw HttpException(Kind::Timeout, "HTTP request timed out");
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    }

    const std::string& method = ex.method;
    // These three methods send a body even when it is empty, so the server gets a length of 0.
    bool sendsBody = !ex.body->empty() || method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "HEAD") {
      // Tells libcurl that no body follows; naming HEAD as a custom method would leave it waiting
      // for one.
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method != "GET" || sendsBody) {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (sendsBody) {
      // The explicit size allows zero bytes in the body. libcurl does not copy the data, so
      // ex.body must live until the transfer ends.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex.body->size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, ex.body->data());
    }

    for (const auto& [name, value] : *ex.headers) {
      // libcurl sends a header with an empty value only when written as "Name;", while "Name:"
      // removes it.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      h.headers = curl_slist_append(h.headers, line.c_str());
    }
    // curl's own additions that the caller did not ask for.
    if (sendsBody && !hasHeader(*ex.headers, "content-type")) h.headers = curl_slist_append(h.headers, "Content-Type:");
    // Removes the Expect header libcurl may add to larger bodies, and with it the wait for a 100
    // answer.
    if (!hasHeader(*ex.headers, "expect")) h.headers = curl_slist_append(h.headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, h.headers);

    curl_multi_add_handle(h.multi, e);
    CURLM* multi = h.multi;
    // curl_multi_wakeup may be called from another thread, and one made just before the poll still
    // ends that poll at once. The registration is declared after h, so it is destroyed before the
    // multi handle its callback uses.
    auto registration = cancel.onCancel([multi] { curl_multi_wakeup(multi); });

    CURLcode result = CURLE_OK;
    transfer.lastActivity = Clock::now();
    for (;;) {
      int running = 0;
      CURLMcode mc = curl_multi_perform(h.multi, &running);
      if (mc != CURLM_OK) throw HttpException(Kind::Network, std::string("HTTP: ") + curl_multi_strerror(mc));
      // Checked after each round, so a cancel wins even over a transfer that has just finished.
      if (cancel.isCancelled()) throw HttpException(Kind::Cancelled, "request cancelled");
      if (ex.idleTimeout && running) {
        curl_off_t connected = 0;
        // Stays 0 until the connection is made, so the idle clock starts only then.
        curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connected);
        if (connected == 0) transfer.lastActivity = Clock::now();  // the connect has its own time-out
        else if (Clock::now() - transfer.lastActivity >= *ex.idleTimeout) throw HttpException(Kind::Timeout, "HTTP request timed out");
      }
      if (!running) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(h.multi, &left)) {
          if (msg->msg == CURLMSG_DONE) result = msg->data.result;
        }
        break;
      }
      int waitMs = 1000;
      // A quarter of the idle time, so a stall is noticed soon after it is due: 2000 ms polls
      // every 500, 20000 is capped at 1000, and 2 is raised to 1.
      if (ex.idleTimeout) waitMs = static_cast<int>(std::clamp<int64_t>(ex.idleTimeout->count() / 4, 1, 1000));
      curl_multi_poll(h.multi, nullptr, 0, waitMs, nullptr);
    }
    // Comes before the result check, which would otherwise report the sink's own exception as a
    // network failure.
    if (transfer.sinkError) std::rethrow_exception(transfer.sinkError);
    // The write error came from declining the body, so the exchange counts as a success.
    if (result == CURLE_WRITE_ERROR && transfer.skipBody) result = CURLE_OK;
    if (result != CURLE_OK) throw failure(result);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.statusCode = static_cast<int>(status);
    // Covers answers without a body, such as one to HEAD, where onBody never ran. It does nothing
    // when the head has already gone out.
    transfer.deliverHead();
    if (transfer.sinkError) std::rethrow_exception(transfer.sinkError);
    return std::move(transfer.response);
  }
};

}  // namespace

std::unique_ptr<HttpTransport> createSystemHttpTransport() { return std::make_unique<CurlTransport>(); }

}  // namespace platform
