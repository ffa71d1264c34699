// A scripted backend on 127.0.0.1: answers per method and path, records every request. Requests
// that no script answers go to the account fake it serves, if any.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lib/fixtures/fake_account_api.h"
#include "toolkit/async/future.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app::testing {

struct ScriptedAnswer {
  int status = 200;
  std::string body = "{}";
  std::string contentType = "application/json";
  bool served = false;
};

struct RecordedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // as sent, without '?'
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class FakeBackend {
 public:
  FakeBackend() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~FakeBackend() {
    releaseAll();
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  // Requests without a script are answered by `api` (by a 404 without one).
  void serve(std::shared_ptr<fixtures::FakeAccountApi> api) {
    std::lock_guard lock(mutex_);
    api_ = std::move(api);
  }

  // Answers queued per "METHOD /path"; the last one repeats.
  void script(const std::string& route, ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    scripts_[route].push_back(std::move(answer));
  }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  size_t count() const { return requests().size(); }
  size_t count(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : requests()) n += r.path == path;
    return n;
  }

  // Requests of "METHOD /path" are recorded but answered only once released.
  void hold(const std::string& route) {
    std::lock_guard lock(mutex_);
    held_.insert(route);
  }
  void releaseAll() {
    {
      std::lock_guard lock(mutex_);
      held_.clear();
    }
    released_.notify_all();
  }

 private:
  void answer(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex_);
    RecordedRequest r{req.method, req.path, "", {}, req.body};
    auto q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) {
      std::string key = k;
      for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[key] = v;
    }
    requests_.push_back(r);
    const std::string route = req.method + " " + req.path;
    released_.wait(lock, [&] { return held_.count(route) == 0; });
    auto& queue = scripts_[route];
    if (queue.empty() && api_) {
      std::shared_ptr<fixtures::FakeAccountApi> api = api_;
      lock.unlock();
      const fixtures::ApiAnswer a = api->handle({r.method, r.path, r.query, r.headers, r.body});
      res.status = a.status;
      if (!a.body.empty()) res.set_content(a.body, a.contentType);
      return;
    }
    if (queue.empty()) {
      res.status = 404;
      res.set_content("{\"error\":\"notScripted\"}", "application/json");
      return;
    }
    while (queue.size() > 1 && queue.front().served) queue.pop_front();
    queue.front().served = true;
    ScriptedAnswer a = queue.front();
    res.status = a.status;
    if (!a.body.empty() || a.status != 204) res.set_content(a.body, a.contentType);
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<ScriptedAnswer>> scripts_;
  std::vector<RecordedRequest> requests_;
  std::set<std::string> held_;
  std::shared_ptr<fixtures::FakeAccountApi> api_;
  std::condition_variable released_;
};

// The value of a future whose work runs on worker threads, or its error rethrown.
template <class T>
T awaitResult(toolkit::VirtualTimeLoop& loop, const toolkit::Future<T>& future) {
  if (!loop.runUntil([&] { return future.isCompleted(); })) throw std::runtime_error("future did not complete in time");
  if constexpr (std::is_void_v<T>) {
    future.get();
  } else {
    return T(future.get());
  }
}

}  // namespace app::testing
