// The platform side of the channels to app.dll: Send hands bytes to the application, messages the
// application sends reach the handlers set here. Handlers and replies run on the platform thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolkit/channels/binary_messenger.h"
#include "toolkit/channels/in_process_messenger.h"
#include "toolkit/channels/task_runner.h"
#include "toolkit/windows/app_api.h"
#include "toolkit/windows/app_library.h"

namespace toolkit::windows {

class AppChannelMessenger : public BinaryMessenger {
 public:
  explicit AppChannelMessenger(TaskRunner* platform_runner);

  // The application messages go to; null while there is none (replies are then empty).
  void Attach(const AppLibrary* app) { app_ = app; }
  // The table handed to quorvel_app_start.
  const QuorvelHostApi* host_api() const { return &host_api_; }
  // What the application's exit and close requests do; both run as tasks of the platform thread
  // (never inside the application's call). Without a handler the message loop quits.
  void SetExitRequestHandler(std::function<void(int)> on_exit) { on_exit_ = std::move(on_exit); }
  void SetCloseRequestHandler(std::function<void()> on_close) { on_close_ = std::move(on_close); }
  // Called on the platform thread when the application has drawn a frame.
  void SetFrameDrawnHandler(std::function<void()> on_frame) { on_frame_ = std::move(on_frame); }

  void Send(const std::string& channel, std::vector<uint8_t> message, BinaryReply reply = nullptr) const override;
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  static void SendFromApp(void* host, const char* channel, const uint8_t* bytes, size_t size, QuorvelReplyFn reply,
                          void* reply_context);
  static void RequestExit(void* host, int exit_code);
  static void RequestClose(void* host);
  void PostRequest(std::function<void()> request) const;
  static void FrameDrawn(void* host);
  void DeliverToApp(const std::string& channel, const std::vector<uint8_t>& message, BinaryReply reply) const;

  TaskRunner* platform_runner_;
  InProcessMessenger handlers_;  // unlinked: keeps the platform's handlers
  const AppLibrary* app_ = nullptr;
  std::function<void(int)> on_exit_;
  std::function<void()> on_close_;
  std::function<void()> on_frame_;
  QuorvelHostApi host_api_;
};

}  // namespace toolkit::windows
