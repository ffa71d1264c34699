/*
 * Carries messages both ways across the C interface. Send passes bytes to the attached AppLibrary
 * along with a heap-allocated PendingReply, which ReplyFromApp takes back. Calls from the
 * application enter through the static functions in host_api_, which recover the object from their
 * host argument. Messages and answers that arrive on another thread are posted to the platform
 * runner, so handlers_ is dispatched there; with a null runner they run directly on the calling
 * thread.
 */
#include "toolkit/windows/app_channel_messenger.h"

#include <memory>
#include <utility>

namespace toolkit::windows {
namespace {

// One pending answer from the application; the application may answer on any thread.
struct PendingReply {
  BinaryReply reply;
  TaskRunner* runner;
};

// Takes ownership of context and frees it on return, so a second call with the same context would
// touch freed memory.
void ReplyFromApp(void* context, const uint8_t* bytes, size_t size) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(context));
  if (pending == nullptr || !pending->reply) return;
  // A null pointer gives an empty answer whatever size says. The copy is needed because a posted
  // task can run after this call has returned.
  std::vector<uint8_t> answer(bytes, bytes == nullptr ? bytes : bytes + size);
  if (pending->runner != nullptr && !pending->runner->RunsTasksOnCurrentThread()) {
    pending->runner->PostTask([reply = std::move(pending->reply), answer = std::move(answer)]() mutable {
      reply(std::move(answer));
    });
  } else {
    pending->reply(std::move(answer));
  }
}

}  // namespace

AppChannelMessenger::AppChannelMessenger(TaskRunner* platform_runner)
    : platform_runner_(platform_runner), handlers_(platform_runner) {
  host_api_.host = this;
  host_api_.send = &SendFromApp;
  host_api_.request_exit = &RequestExit;
  host_api_.request_close = &RequestClose;
  host_api_.frame_drawn = &FrameDrawn;
}

void AppChannelMessenger::Send(const std::string& channel, std::vector<uint8_t> message, BinaryReply reply) const {
  if (platform_runner_ != nullptr && !platform_runner_->RunsTasksOnCurrentThread()) {
    // The task keeps a raw this, so the messenger must outlive the tasks it has posted.
    platform_runner_->PostTask([this, channel, message = std::move(message), reply = std::move(reply)]() mutable {
      DeliverToApp(channel, message, std::move(reply));
    });
    return;
  }
  DeliverToApp(channel, message, std::move(reply));
}

void AppChannelMessenger::DeliverToApp(const std::string& channel, const std::vector<uint8_t>& message,
                                       BinaryReply reply) const {
  if (app_ == nullptr || !app_->loaded()) {
    // Answers at once with nothing, so a caller waiting for its reply is not left hanging.
    if (reply) reply({});
    return;
  }
  // Handed over to the application until it answers; allocated even when reply is empty, since
  // ReplyFromApp is passed as the callback either way.
  auto* pending = new PendingReply{std::move(reply), platform_runner_};
  app_->Deliver(channel.c_str(), message.data(), message.size(), &ReplyFromApp, pending);
}

void AppChannelMessenger::SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  handlers_.SetMessageHandler(channel, std::move(handler));
}

void AppChannelMessenger::SendFromApp(void* host, const char* channel, const uint8_t* bytes, size_t size,
                                      QuorvelReplyFn reply, void* reply_context) {
  auto* self = static_cast<AppChannelMessenger*>(host);
  if (self == nullptr || channel == nullptr) return;
  std::vector<uint8_t> message(bytes, bytes == nullptr ? bytes : bytes + size);
  BinaryReply answer;
  if (reply != nullptr) {
    answer = [reply, reply_context](std::vector<uint8_t> out) { reply(reply_context, out.data(), out.size()); };
  }
  // From another thread the message goes through the platform runner first.
  auto dispatch = [self, name = std::string(channel), message = std::move(message), answer = std::move(answer)]() mutable {
    self->handlers_.Dispatch(name, message, std::move(answer));
  };
  if (self->platform_runner_ != nullptr && !self->platform_runner_->RunsTasksOnCurrentThread()) {
    self->platform_runner_->PostTask(std::move(dispatch));
  } else {
    dispatch();
  }
}

void AppChannelMessenger::RequestExit(void* host, int exit_code) {
  auto* self = static_cast<AppChannelMessenger*>(host);
  if (self == nullptr) return;
  self->PostRequest([self, exit_code] {
    if (self->on_exit_) {
      self->on_exit_(exit_code);
    } else {
      // Posts to the calling thread's message queue, which is why the request has to run on the
      // platform thread.
      PostQuitMessage(exit_code);
    }
  });
}

void AppChannelMessenger::RequestClose(void* host) {
  auto* self = static_cast<AppChannelMessenger*>(host);
  if (self == nullptr) return;
  self->PostRequest([self] {
    if (self->on_close_) {
      self->on_close_();
    } else {
      PostQuitMessage(0);
    }
  });
}

void AppChannelMessenger::PostRequest(std::function<void()> request) const {
  // Posted even on the platform thread: the handler may wait for the application, which must
  // not be inside its own call then.
  if (platform_runner_ != nullptr) {
    platform_runner_->PostTask(std::move(request));
  } else {
    request();
  }
}

void AppChannelMessenger::FrameDrawn(void* host) {
  auto* self = static_cast<AppChannelMessenger*>(host);
  if (self == nullptr || !self->on_frame_) return;
  if (self->platform_runner_ != nullptr && !self->platform_runner_->RunsTasksOnCurrentThread()) {
    // The handler is tested again when the task runs, as it may have been replaced or cleared in
    // between.
    self->platform_runner_->PostTask([self] {
      if (self->on_frame_) self->on_frame_();
    });
    return;
  }
  self->on_frame_();
}

}  // namespace toolkit::windows
