/*
 * Carries out a whole request as a series of single exchanges, one for each redirect hop.
 * performHttp keeps its own method, address, headers and body, and changes them between hops as
 * the redirect's status and target demand. Sinks are layered: a per-hop sink holds back redirect
 * answers, an optional LimitedBody counts the bytes, and the caller's sink comes last. One
 * deadline and one cancel token cover all the hops.
 */
#include <algorithm>
#include <cctype>

#include "platform/http_transport.h"

namespace platform {
namespace {

using Kind = HttpException::Kind;

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return equalsIgnoreCase(name, n); });
}

void dropHeaders(HttpHeaders& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const auto& h) { return isOneOf(h.first, names); });
}

// Another origin gets none of the caller's headers (device identity, keys, credentials) but
// these, which say only what kind of client asks and what it accepts.
void keepOnlyNeutralHeaders(HttpHeaders& headers) {
  std::erase_if(headers, [](const auto& h) { return !isOneOf(h.first, {"user-agent", "accept", "accept-language"}); });
}

HttpException tooLarge(int64_t limit) {
  // Whole megabytes, rounded down: a limit of 5242880 reads "5 MB", while 1000 gives 0 here and is
  // reported in bytes.
  const int64_t mb = limit / (1024 * 1024);
  return HttpException(Kind::TooLarge, mb > 0 ? "HTTP answer larger than " + std::to_string(mb) + " MB"
                                              : "HTTP answer larger than " + std::to_string(limit) + " bytes");
}

// Passes a body on (to the caller's sink, or into `collected`) and fails once it grows past the
// limit or announces more.
class LimitedBody {
 public:
  // The lambdas capture this, so the object must not be copied or moved once built; performHttp
  // constructs it in place.
  LimitedBody(int64_t limit, HttpBodySink* inner) : limit_(limit), inner_(inner) {
    sink_.onResponse = [this](const HttpResponse& head) {
      // An announced length equal to the limit is still accepted. Without a content-length, only
      // the count in onChunk applies.
      if (auto length = head.contentLength(); length && *length > limit_) throw tooLarge(limit_);
      received_ = 0;
      collected_.clear();
      return inner_ && inner_->onResponse ? inner_->onResponse(head) : true;
    };
    sink_.onChunk = [this](std::string_view chunk) {
      received_ += static_cast<int64_t>(chunk.size());
      // Counted before passing on, so the chunk that crosses the limit never reaches the inner
      // sink or the collected text.
      if (received_ > limit_) throw tooLarge(limit_);
      if (!inner_) collected_.append(chunk);
      else if (inner_->onChunk) inner_->onChunk(chunk);
    };
  }
  HttpBodySink* sink() { return &sink_; }
  std::string takeCollected() { return std::move(collected_); }

 private:
  int64_t limit_;
  HttpBodySink* inner_;
  HttpBodySink sink_;
  int64_t received_ = 0;
  std::string collected_;
};

Url checkedUrl(const std::string& text) {
  auto url = parseUrl(text);
  if (!url || !url->isHttp() || url->host.empty()) throw HttpException(Kind::BadUrl, "not an http or https address");
  // A fragment has meaning only to the client and is not part of a request.
  url->fragment.reset();
  return *url;
}

}  // namespace

HttpResponse performHttp(HttpTransport& transport, const HttpRequest& request, HttpBodySink* sink,
                         const CancelToken& cancel) {
  std::string method = request.method;
  // The comparisons with "POST" and "HEAD" below, and those in the transport, expect upper case.
  for (char& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Url url = checkedUrl(request.url);
  HttpHeaders headers = request.headers;
  std::string body = request.body;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Fixed once as a point in time, so redirects use up the same allowance instead of restarting
  // it.
  if (request.timeout) deadline = std::chrono::steady_clock::now() + *request.timeout;
  std::optional<LimitedBody> limited;
  // Noted before sink is replaced: with a limit set, the transport sees a sink even when the
  // caller gave none, and the body has to be put back into the response at the end.
  const bool collect = sink == nullptr;
  if (request.maxBodyBytes) {
    limited.emplace(*request.maxBodyBytes, sink);
    sink = limited->sink();
  }

  for (int redirects = 0;; ++redirects) {
    if (cancel.isCancelled()) throw HttpException(Kind::Cancelled, "request cancelled");
    HttpExchange exchange{method, url, &headers, &body, request.connectTimeout, request.idleTimeout, deadline};
    bool follow = request.followRedirects;
    // Redirect answers are not handed to the caller's sink: their bodies are skipped.
    HttpBodySink redirectAware;
    HttpBodySink* used = sink;
    if (sink) {
      redirectAware.onResponse = [&](const HttpResponse& head) {
        // Returns before the inner sink is asked, so a redirect's body neither reaches the caller
        // nor counts towards the limit.
        if (follow && isRedirect(head.statusCode) && head.header("location")) return false;
        return sink->onResponse ? sink->onResponse(head) : true;
      };
      redirectAware.onChunk = sink->onChunk;
      used = &redirectAware;
    }
    HttpResponse response = transport.exchange(exchange, used, cancel);
    response.url = url.toString();
    auto location = response.header("location");
    // A redirect status without a location is returned as an ordinary answer.
    if (!follow || !isRedirect(response.statusCode) || !location) {
      if (limited && collect) response.body = limited->takeCollected();
      return response;
    }

    // With maxRedirects at 5, the counter values 0 to 4 are followed and the sixth redirect answer
    // throws.
    if (redirects >= request.maxRedirects)
      throw HttpException(Kind::TooManyRedirects, "more than " + std::to_string(request.maxRedirects) + " redirects");
    auto next = resolveUrl(url, *location);
    if (!next || !next->isHttp() || next->host.empty())
      throw HttpException(Kind::RedirectRefused, "redirect to a non-http address refused");
    next->fragment.reset();
    // Effective ports are compared, so an address that names its scheme's default port matches one
    // that leaves it out.
    bool sameOrigin = next->scheme == url.scheme && next->host == url.host && next->effectivePort() == url.effectivePort();
    if (!sameOrigin) {
      // This changes the working copy, so the dropped headers stay dropped on later hops, even
      // when one leads back to the first origin.
      keepOnlyNeutralHeaders(headers);
      body.clear();
    }
    // A POST answered with 302 goes on as a GET without body, and so does a PUT answered with 303.
    // 307 and 308 keep the method, and HEAD is never changed.
    if (response.statusCode == 303 || ((response.statusCode == 301 || response.statusCode == 302) && method == "POST")) {
      if (method != "HEAD") method = "GET";
      body.clear();
      dropHeaders(headers, {"content-type", "content-length"});
    }
    // A relative location in the next answer is resolved against this address.
    url = *next;
  }
}

}  // namespace platform
