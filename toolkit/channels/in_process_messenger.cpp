/*
 * Passes messages between two linked messengers, or back to the sender when none is linked. Send
 * picks the target and moves to the platform thread if needed, then Dispatch looks up the handler
 * under the lock and runs it without the lock. Each dispatch wraps its reply in a ReplyOnce shared
 * by the copies of the callback given to the handler, so the last copy to go triggers the empty
 * answer.
 */
#include "toolkit/channels/in_process_messenger.h"

#include <atomic>
#include <exception>
#include <utility>

#include "toolkit/channels/channel_log.h"

namespace toolkit {
namespace {

// Delivers one reply on the platform thread; a second reply is dropped, none at all answers empty.
class ReplyOnce {
 public:
  ReplyOnce(BinaryReply reply, TaskRunner* runner, std::string channel)
      : reply_(std::move(reply)), runner_(runner), channel_(std::move(channel)) {}
  ~ReplyOnce() {
    // The exchange both tests and sets the flag, so an answer already given suppresses this one.
    if (!replied_.exchange(true)) Deliver({});
  }

  void Reply(std::vector<uint8_t> bytes) {
    if (replied_.exchange(true)) {
      ChannelLog("second reply on channel '" + channel_ + "' ignored");
      return;
    }
    Deliver(std::move(bytes));
  }

 private:
  void Deliver(std::vector<uint8_t> bytes) {
    // A sender that wants no answer passes an empty reply.
    if (!reply_) return;
    if (runner_ && !runner_->RunsTasksOnCurrentThread()) {
      runner_->PostTask([reply = std::move(reply_), bytes = std::move(bytes)]() mutable {
        reply(std::move(bytes));
      });
    } else {
      reply_(std::move(bytes));
    }
  }

  BinaryReply reply_;
  TaskRunner* runner_;
  std::string channel_;
  std::atomic<bool> replied_{false};
};

}  // namespace

InProcessMessenger::InProcessMessenger(TaskRunner* platform_runner)
    : platform_runner_(platform_runner) {}

void InProcessMessenger::Connect(InProcessMessenger& a, InProcessMessenger& b) {
  a.peer_ = &b;
  b.peer_ = &a;
}

void InProcessMessenger::Send(const std::string& channel, std::vector<uint8_t> message,
                              BinaryReply reply) const {
  const InProcessMessenger* target = peer_ ? peer_ : this;
  // The thread is chosen by this side's runner, while the reply later goes through the target's
  // runner.
  if (platform_runner_ && !platform_runner_->RunsTasksOnCurrentThread()) {
    platform_runner_->PostTask(
        [target, channel, message = std::move(message), reply = std::move(reply)]() mutable {
          target->Dispatch(channel, message, std::move(reply));
        });
    return;
  }
  target->Dispatch(channel, message, std::move(reply));
}

void InProcessMessenger::SetMessageHandler(const std::string& channel,
                                           BinaryMessageHandler handler) {
  std::lock_guard lock(mutex_);
  if (handler) {
    handlers_[channel] = std::make_shared<const BinaryMessageHandler>(std::move(handler));
  } else {
    handlers_.erase(channel);
  }
}

void InProcessMessenger::Dispatch(const std::string& channel, const std::vector<uint8_t>& message,
                                  BinaryReply reply) const {
  // Holding a shared_ptr keeps the handler alive while it runs, even if it replaces or removes its
  // own registration. Calling it under the lock would deadlock in that case.
  std::shared_ptr<const BinaryMessageHandler> handler;
  {
    std::lock_guard lock(mutex_);
    if (auto it = handlers_.find(channel); it != handlers_.end()) handler = it->second;
  }
  auto once = std::make_shared<ReplyOnce>(std::move(reply), platform_runner_, channel);
  if (!handler) return;  // `once` answers empty as it goes.
  // An exception stops here and does not reach the sender. If the handler had not replied,
  // releasing the callback and once answers empty.
  try {
    (*handler)(message, [once](std::vector<uint8_t> bytes) { once->Reply(std::move(bytes)); });
  } catch (const std::exception& e) {
    ChannelLog("handler of channel '" + channel + "' failed: " + e.what());
  } catch (...) {
    ChannelLog("handler of channel '" + channel + "' failed");
  }
}

}  // namespace toolkit
