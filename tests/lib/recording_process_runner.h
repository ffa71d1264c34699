// A process runner for tests: records what would be started and answers with set results.
#pragma once

#include <deque>
#include <vector>

#include "platform/process_runner.h"

namespace app::testing {

// Each run takes the front of results, or a default ProcessResult once the queue is empty. Both
// methods return futures that are already completed.
class RecordingProcessRunner : public platform::ProcessRunner {
 public:
  toolkit::Future<platform::ProcessResult> run(platform::ProcessStart start) override {
    runs.push_back(start);
    // Called before the result is chosen, so the hook can still queue the answer to this very
    // call.
    if (onRun) onRun(start);
    platform::ProcessResult result;
    if (!results.empty()) {
      result = results.front();
      results.pop_front();
    }
    return toolkit::Future<platform::ProcessResult>::value(result);
  }
  // Only records: neither onRun nor results is touched.
  toolkit::Future<void> start(platform::ProcessStart start) override {
    starts.push_back(start);
    return toolkit::Future<void>::value();
  }

  std::vector<platform::ProcessStart> runs;
  std::vector<platform::ProcessStart> starts;
  std::deque<platform::ProcessResult> results;
  std::function<void(const platform::ProcessStart&)> onRun;
};

}  // namespace app::testing
