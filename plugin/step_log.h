// Log lines of the child-program sequences, routed to a sink chosen by the caller: the native
// logger in the plugin, a recorder in tests. Levels use the logger's numbers (0 DEBUG .. 3 ERROR).
#pragma once

#include <functional>
#include <string>

namespace quorvel {

class StepLog {
 public:
  using Sink = std::function<void(int level, const std::string& message)>;

  explicit StepLog(Sink sink) : sink_(std::move(sink)) {}

  void Debug(const std::string& message) const { Write(0, message); }
  void Info(const std::string& message) const { Write(1, message); }
  void Warn(const std::string& message) const { Write(2, message); }
  void Error(const std::string& message) const { Write(3, message); }

 private:
  void Write(int level, const std::string& message) const {
    if (sink_) sink_(level, message);
  }
  Sink sink_;
};

}  // namespace quorvel
