// A local HTTP server for the update tests: the latest-version answer, a manifest, gzip files
// sent chunked without a length, redirects, an installer with or without a length, a slow route that holds
// its body until released, and a request counter per path.
#pragma once

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/crypto.h"
#include "tests/support/loopback_http_server.h"

namespace app::testing {

inline std::string gzipBytes(const std::string& data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

class UpdateTestServer {
 public:
  struct Route {
    int status = 200;
    std::string body;
    bool chunked = false;       // no length: chunks of `chunkSize`
    bool holdAfterFirst = false;  // sends one chunk, then waits for release()
    bool holdBeforeAnswer = false;  // answers only after release() (or half a minute)
    size_t chunkSize = 4096;
    std::string location;  // set: a 302 to this address
  };

  UpdateTestServer() : server_([this](const test_support::ServedRequest& request) { return answer(request); }) {}
  ~UpdateTestServer() { release(); }

  std::string url(const std::string& path) const { return server_.url(path); }

  void route(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }

  // Serves `content` gzip-compressed beside `folder` under its digest; returns the digest.
  std::string gzFile(const std::string& folder, const std::string& content, bool hold = false) {
    const std::string digest = platform::sha256Hex(content);
    Route r;
    r.body = gzipBytes(content);
    r.chunked = true;
    r.chunkSize = 512;
    r.holdAfterFirst = hold;
    route(folder + digest + ".gz", std::move(r));
    return digest;
  }

  int requests(const std::string& path) const { return server_.requests(path); }
  std::string lastQuery(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = queries_.find(path);
    return it == queries_.end() ? std::string() : it->second;
  }
  int totalRequests() const { return server_.requests(); }

  // Lets held routes send the rest of their bodies.
  void release() {
    released_ = true;
    server_.wake();
  }
  bool holding() const { return holding_ > 0; }

 private:
  test_support::ServedResponse answer(const test_support::ServedRequest& request) {
    Route r;
    {
      std::lock_guard lock(mutex_);
      std::string query;
      for (const auto& [key, value] : request.params()) query += (query.empty() ? "" : "&") + key + "=" + value;
      queries_[request.path()] = query;
      const auto it = routes_.find(request.path());
      if (it == routes_.end()) return test_support::ServedResponse::withStatus(404);
      r = it->second;
    }
    if (!r.location.empty()) return test_support::ServedResponse::redirect(r.location);
    const auto halfAMinute = std::chrono::seconds(30);
    if (r.holdBeforeAnswer) server_.waitUntil([this] { return released_.load(); }, halfAMinute);
    auto response = test_support::ServedResponse::content(r.body, "application/octet-stream", r.status);
    if (!r.chunked && !r.holdAfterFirst) return response;
    response.stream = [this, r, halfAMinute](const test_support::ServedResponse::Write& write) {
      for (size_t offset = 0; offset < r.body.size(); offset += r.chunkSize) {
        if (r.holdAfterFirst && offset > 0) {
          ++holding_;
          server_.waitUntil([this] { return released_.load(); }, halfAMinute);
          --holding_;
        }
        if (!write(std::string_view(r.body).substr(offset, r.chunkSize))) return;
      }
    };
    return response;
  }

  mutable std::mutex mutex_;
  std::atomic<bool> released_{false};
  std::atomic<int> holding_{0};
  std::map<std::string, Route> routes_;
  std::map<std::string, std::string> queries_;
  // Last: stopped first, while what its handlers use is still there.
  test_support::LoopbackHttpServer server_;
};

}  // namespace app::testing
