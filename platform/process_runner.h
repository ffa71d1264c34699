// The application's process runner: programs by full path with an argument vector, hidden,
// never through a shell. See process.h for the request and the failures.
#pragma once

#include <memory>

#include "platform/process.h"
#include "toolkit/async/future.h"

namespace platform {

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Waits for the program's end on a worker thread: exit code and output. Fails with
  // ProcessStartException, or ProcessTimeoutException once the time-out has ended it.
  virtual toolkit::Future<ProcessResult> run(ProcessRequest request) = 0;
  // Starts the program on its own (it outlives this process) and gives its process id.
  virtual toolkit::Future<int64_t> startDetached(ProcessRequest request) = 0;
  virtual int64_t currentProcessId() const = 0;
};

std::shared_ptr<ProcessRunner> createProcessRunner();

// Records every request and answers from a handler at once: for tests.
class FakeProcessRunner : public ProcessRunner {
 public:
  using Handler = std::function<ProcessResult(const ProcessRequest&)>;  // may throw
  explicit FakeProcessRunner(Handler handler, int64_t pid = 4242) : handler_(std::move(handler)), pid_(pid) {}
  toolkit::Future<ProcessResult> run(ProcessRequest request) override;
  toolkit::Future<int64_t> startDetached(ProcessRequest request) override;
  int64_t currentProcessId() const override { return pid_; }
  const std::vector<ProcessRequest>& requests() const { return requests_; }

 private:
  Handler handler_;
  int64_t pid_;
  std::vector<ProcessRequest> requests_;
};

}  // namespace platform
