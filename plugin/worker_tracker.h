// Counts the detached worker threads of the channel so that the plugin is not destroyed under them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorvel {

class WorkerTracker {
 public:
  // Registers one more running worker; false (nothing registered) once closing has begun.
  bool TryBegin();
  void End();
  // Refuses new workers from now on and waits up to `bound` for the running ones to end.
  // True when none runs any more.
  bool CloseAndWait(std::chrono::milliseconds bound);
  int running();

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
  bool closing_ = false;
};

}  // namespace quorvel
