// A local HTTP server for the update tests: the latest-version answer, a manifest, gzip files
// sent chunked without a length, an installer with or without a length, a slow route that holds
// its body until released, and a request counter per path.
#pragma once

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <httplib.h>

#include "platform/crypto.h"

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
  };

  UpdateTestServer() {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~UpdateTestServer() {
    release();
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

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

  int requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
  }
  std::string lastQuery(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = queries_.find(path);
    return it == queries_.end() ? std::string() : it->second;
  }
  int totalRequests() const {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& [path, count] : counts_) total += count;
    return total;
  }

  // Lets held routes send the rest of their bodies.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    releasedChanged_.notify_all();
  }
  bool holding() const { return holding_ > 0; }

 private:
  void answer(const httplib::Request& request, httplib::Response& response) {
    Route r;
    {
      std::lock_guard lock(mutex_);
      ++counts_[request.path];
      std::string query;
      for (const auto& [key, value] : request.params) query += (query.empty() ? "" : "&") + key + "=" + value;
      queries_[request.path] = query;
      const auto it = routes_.find(request.path);
      if (it == routes_.end()) {
        response.status = 404;
        return;
      }
      r = it->second;
    }
    if (r.holdBeforeAnswer) {
      std::unique_lock lock(mutex_);
      releasedChanged_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
    }
    response.status = r.status;
    if (!r.chunked && !r.holdAfterFirst) {
      response.set_content(r.body, "application/octet-stream");
      return;
    }
    auto body = std::make_shared<std::string>(r.body);
    response.set_chunked_content_provider(
        "application/octet-stream", [this, body, r](size_t offset, httplib::DataSink& sink) {
          if (offset >= body->size()) {
            sink.done();
            return true;
          }
          if (r.holdAfterFirst && offset > 0) {
            ++holding_;
            std::unique_lock lock(mutex_);
            releasedChanged_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
            --holding_;
          }
          const size_t size = std::min(r.chunkSize, body->size() - offset);
          return sink.write(body->data() + offset, size);
        });
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable releasedChanged_;
  bool released_ = false;
  std::atomic<int> holding_{0};
  std::map<std::string, Route> routes_;
  std::map<std::string, int> counts_;
  std::map<std::string, std::string> queries_;
};

}  // namespace app::testing
