/*
 * Carries binary channel messages both ways across the host's C function table. Replies cross it
 * as a function pointer with a context, and an answer that arrives after the messenger's end is
 * dropped.
 */
#include "toolkit/view/host_api_messenger.h"

#include <utility>

namespace toolkit {
namespace {

struct PendingAnswer {
  BinaryReply reply;
  LifetimeToken messenger;
};

void AnswerFromHost(void* context, const uint8_t* bytes, size_t size) {
  // Takes ownership first, so the context is freed even when the messenger is gone. The host may
  // therefore answer only once per message.
  std::unique_ptr<PendingAnswer> pending(static_cast<PendingAnswer*>(context));
  if (pending == nullptr || !pending->messenger.alive()) return;
  pending->reply(std::vector<uint8_t>(bytes, bytes == nullptr ? bytes : bytes + size));
}

}  // namespace

HostApiMessenger::HostApiMessenger(const QuorvelHostApi* host) : host_(host) {}

HostApiMessenger::~HostApiMessenger() { lifetime_.end(); }

void HostApiMessenger::Send(const std::string& channel, std::vector<uint8_t> message, BinaryReply reply) const {
  if (host_ == nullptr || host_->send == nullptr) {
    // Without a host the reply comes at once and empty, so the caller is not left waiting.
    if (reply) reply({});
    return;
  }
  if (!reply) {
    host_->send(host_->host, channel.c_str(), message.data(), message.size(), nullptr, nullptr);
    return;
  }
  // Released to the host here and freed in AnswerFromHost.
  auto* pending = new PendingAnswer{std::move(reply), lifetime_.token()};
  host_->send(host_->host, channel.c_str(), message.data(), message.size(), &AnswerFromHost, pending);
}

void HostApiMessenger::SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  handlers_.SetMessageHandler(channel, std::move(handler));
}

void HostApiMessenger::Deliver(const char* channel, const uint8_t* bytes, size_t size, QuorvelReplyFn reply,
                               void* reply_context) const {
  // Holds the raw context, which must stay valid until the handler answers.
  BinaryReply answer = [reply, reply_context](std::vector<uint8_t> out) {
    if (reply != nullptr) reply(reply_context, out.data(), out.size());
  };
  if (channel == nullptr) {
    answer({});
    return;
  }
  handlers_.Dispatch(channel, std::vector<uint8_t>(bytes, bytes == nullptr ? bytes : bytes + size),
                     std::move(answer));
}

}  // namespace toolkit
