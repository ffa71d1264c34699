#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/channels/binary_messenger.h"
#include "toolkit/channels/task_runner.h"

namespace toolkit {

// One side of a channel link inside one process. Handlers and replies run on the platform thread
// of the task runner: a message sent or a reply given on another thread is posted to it. Without a
// task runner everything runs on the calling thread. A messenger must outlive what it posted.
class InProcessMessenger : public BinaryMessenger {
 public:
  explicit InProcessMessenger(TaskRunner* platform_runner = nullptr);

  // Links two sides: what one sends reaches the other's handlers. An unlinked messenger delivers
  // to its own handlers.
  static void Connect(InProcessMessenger& a, InProcessMessenger& b);

  void Send(const std::string& channel, std::vector<uint8_t> message,
            BinaryReply reply = nullptr) const override;
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

  // Runs this side's handler of channel with message, on the calling thread. The reply is called
  // exactly once: with empty bytes when no handler is set or the handler drops it unanswered.
  void Dispatch(const std::string& channel, const std::vector<uint8_t>& message,
                BinaryReply reply) const;

 private:
  TaskRunner* platform_runner_;
  InProcessMessenger* peer_ = nullptr;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const BinaryMessageHandler>> handlers_;
};

}  // namespace toolkit
