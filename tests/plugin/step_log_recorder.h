// Records the lines of a StepLog for tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "plugin/step_log.h"

namespace quorvel {

// Keeps log lines in call order behind a mutex, so threads may log while Has or HasPrefix
// searches. The StepLog from Log() holds a pointer to this recorder and must not be used after it
// is gone; reading lines directly bypasses the lock.
struct LogRecorder {
  std::mutex mutex;
  std::vector<std::string> lines;  // "LEVEL message"

  StepLog Log() {
    return StepLog([this](int level, const std::string& message) {
      static const char* const kNames[] = {"DEBUG", "INFO", "WARN", "ERROR"};
      std::lock_guard lock(mutex);
      // The mask keeps the index within the four names: level 5 becomes 1 and reads INFO.
      lines.push_back(std::string(kNames[level & 3]) + " " + message);
    });
  }
  bool Has(const std::string& line) {
    std::lock_guard lock(mutex);
    for (const auto& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
  bool HasPrefix(const std::string& prefix) {
    std::lock_guard lock(mutex);
    for (const auto& l : lines) {
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

}  // namespace quorvel
