#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace toolkit {

// Gets the answer's bytes. Empty bytes mean that no handler took the message.
using BinaryReply = std::function<void(std::vector<uint8_t> reply)>;
// Handles one message; calls reply at most once, from any thread.
using BinaryMessageHandler =
    std::function<void(const std::vector<uint8_t>& message, BinaryReply reply)>;

// Carries bytes on named channels between the application and the platform side.
class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;
  // Sends message to the other side's handler of channel; reply may be empty.
  virtual void Send(const std::string& channel, std::vector<uint8_t> message,
                    BinaryReply reply = nullptr) const = 0;
  // Sets this side's handler of channel, replacing an earlier one; an empty handler removes it.
  virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace toolkit
