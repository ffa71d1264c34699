// A scripted backend on 127.0.0.1: answers per method and path, records every request. Requests
// that no script answers go to the account fake it serves, if any.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lib/fixtures/fake_account_api.h"
#include "tests/support/loopback_http_server.h"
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
  FakeBackend() : server_([this](const test_support::ServedRequest& request) { return answer(request); }) {}
  ~FakeBackend() { releaseAll(); }

  std::string base() const { return server_.base(); }
  int port() const { return server_.port(); }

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
    server_.wake();
  }

 private:
  static test_support::ServedResponse answerOf(int status, const std::string& body, const std::string& contentType) {
    auto response = test_support::ServedResponse::withStatus(status);
    if (!body.empty()) response = test_support::ServedResponse::content(body, contentType, status);
    return response;
  }

  test_support::ServedResponse answer(const test_support::ServedRequest& req) {
    RecordedRequest r{req.method, req.path(), req.query(), {}, req.body};
    for (const auto& [k, v] : req.headers) {
      std::string key = k;
      for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[key] = v;
    }
    const std::string route = req.method + " " + r.path;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(r);
    }
    server_.waitUntil(
        [&] {
          std::lock_guard lock(mutex_);
          return held_.count(route) == 0;
        },
        std::chrono::hours(1));
    std::unique_lock lock(mutex_);
    auto& queue = scripts_[route];
    if (queue.empty() && api_) {
      std::shared_ptr<fixtures::FakeAccountApi> api = api_;
      lock.unlock();
      const fixtures::ApiAnswer a = api->handle({r.method, r.path, r.query, r.headers, r.body});
      return answerOf(a.status, a.body, a.contentType);
    }
    if (queue.empty()) return answerOf(404, "{\"error\":\"notScripted\"}", "application/json");
    while (queue.size() > 1 && queue.front().served) queue.pop_front();
    queue.front().served = true;
    ScriptedAnswer a = queue.front();
    if (!a.body.empty() || a.status != 204) return test_support::ServedResponse::content(a.body, a.contentType, a.status);
    return test_support::ServedResponse::withStatus(a.status);
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::deque<ScriptedAnswer>> scripts_;
  std::vector<RecordedRequest> requests_;
  std::set<std::string> held_;
  std::shared_ptr<fixtures::FakeAccountApi> api_;
  // Last: stopped first, while what its handlers use is still there.
  test_support::LoopbackHttpServer server_;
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
