/*
 * Bridges the blocking process functions to futures. The system runner moves each request into a
 * closure and hands it to the blocking pool, so the closure owns all the data it needs after the
 * caller has returned. The fake runs its handler on the calling thread and returns a future that
 * is already completed.
 */
#include "platform/process_runner.h"

#include "toolkit/async/blocking.h"

namespace platform {
namespace {

class SystemProcessRunner : public ProcessRunner {
 public:
  toolkit::Future<ProcessResult> run(ProcessRequest request) override {
    auto work = [request = std::move(request)] { return runProcess(request); };
    return toolkit::runBlocking(std::move(work));
  }
  toolkit::Future<int64_t> startDetached(ProcessRequest request) override {
    auto work = [request = std::move(request)] { return startDetachedProcess(request); };
    return toolkit::runBlocking(std::move(work));
  }
  int64_t currentProcessId() const override { return platform::currentProcessId(); }
};

}  // namespace

std::shared_ptr<ProcessRunner> createProcessRunner() { return std::make_shared<SystemProcessRunner>(); }

toolkit::Future<ProcessResult> FakeProcessRunner::run(ProcessRequest request) {
  requests_.push_back(request);
  try {
    return toolkit::Future<ProcessResult>::value(handler_(request));
  } catch (...) {
    return toolkit::Future<ProcessResult>::error(std::current_exception());
  }
}

toolkit::Future<int64_t> FakeProcessRunner::startDetached(ProcessRequest request) {
  // Recorded before the handler runs, so a request whose handler throws still counts. Requests
  // from run() count too: with pid 4242, a start after one run gives 4244.
  requests_.push_back(request);
  try {
    handler_(request);
    return toolkit::Future<int64_t>::value(pid_ + static_cast<int64_t>(requests_.size()));
  } catch (...) {
    return toolkit::Future<int64_t>::error(std::current_exception());
  }
}

}  // namespace platform
