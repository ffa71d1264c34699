/*
 * Shared helpers for the channel tests: one collects log lines, one records how a call was
 * answered, and one links two messengers that share a task runner. Tests call from one side, serve
 * on the other and then inspect the records.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "toolkit/channels/channel_log.h"
#include "toolkit/channels/encodable_value.h"
#include "toolkit/channels/in_process_messenger.h"
#include "toolkit/channels/manual_task_runner.h"
#include "toolkit/channels/method_result.h"

namespace toolkit {

// Captures the channel library's log lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    SetChannelLogHook([this](const std::string& line) {
      // Lines can come from worker threads, as when several of them race to answer one call.
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  // The hook holds this, so it must be gone before lines_ is.
  ~LogCapture() { SetChannelLogHook(nullptr); }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// One recorded answer as the calling side saw it.
struct Answer {
  enum Kind { kNone, kSuccess, kError, kNotImplemented } kind = kNone;
  EncodableValue value;
  std::string code;
  std::string message;
  // Counts answers of every kind, so a second one shows even if it equals the first.
  int count = 0;
};

// The handler writes through answer, which must outlive it.
inline std::unique_ptr<MethodResultHandler> Recorder(Answer* answer) {
  return std::make_unique<MethodResultFunctions>(
      [answer](const EncodableValue& value) {
        answer->kind = Answer::kSuccess;
        answer->value = value;
        ++answer->count;
      },
      [answer](const std::string& code, const std::string& message, const EncodableValue& details) {
        answer->kind = Answer::kError;
        answer->code = code;
        answer->message = message;
        // Error details share the field that holds a success value.
        answer->value = details;
        ++answer->count;
      },
      [answer] {
        answer->kind = Answer::kNotImplemented;
        ++answer->count;
      });
}

// The application and the platform side, linked, with one platform thread (this one).
struct LinkedSides {
  LinkedSides() { InProcessMessenger::Connect(application, platform); }

  // Declared before the messengers that point to it, so it is built first and destroyed last.
  ManualTaskRunner runner;
  InProcessMessenger application{&runner};
  InProcessMessenger platform{&runner};
};

}  // namespace toolkit
