// The application's side of the channels through the engine's C interface: what the application
// sends goes out through the host's send, and messages the engine delivers (quorvel_app_deliver)
// reach the handlers set here. Everything runs on the platform thread, which also runs the
// application's loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/async/lifetime.h"
#include "toolkit/channels/binary_messenger.h"
#include "toolkit/channels/in_process_messenger.h"
#include "toolkit/view/view_api.h"

namespace toolkit {

class HostApiMessenger : public BinaryMessenger {
 public:
  // host must stay valid while the messenger lives.
  explicit HostApiMessenger(const QuorvelHostApi* host);
  // Answers that arrive later are dropped.
  ~HostApiMessenger() override;
  HostApiMessenger(const HostApiMessenger&) = delete;
  HostApiMessenger& operator=(const HostApiMessenger&) = delete;

  void Send(const std::string& channel, std::vector<uint8_t> message, BinaryReply reply = nullptr) const override;
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

  // A message from the platform side; reply(reply_context, ...) is called exactly once, with no
  // bytes when no handler takes it.
  void Deliver(const char* channel, const uint8_t* bytes, size_t size, QuorvelReplyFn reply,
               void* reply_context) const;

 private:
  const QuorvelHostApi* host_;
  InProcessMessenger handlers_;  // unlinked: keeps the application's handlers
  Lifetime lifetime_;
};

}  // namespace toolkit
