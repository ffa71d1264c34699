/*
 * Carries a stream of events over a binary messenger. Listen registers a receiver under the
 * channel name and then sends a "listen" method call; the serving side answers it through its
 * StreamHandler and hands that handler a sink. What the sink is given travels back as envelopes on
 * the same name, and an empty message marks the end. The callbacks capture copies of the name and
 * the messenger and codec pointers, so both pointees must stay alive as long as a registration or
 * a sink does.
 */
#include "toolkit/channels/event_channel.h"

#include <optional>
#include <utility>

#include "toolkit/channels/channel_log.h"

namespace toolkit {
namespace {

// Sends each event as a message of its own, with no reply callback. It keeps its own copy of the
// channel name because a handler may hold the sink long after the EventChannel is gone.
class ChannelEventSink : public EventSink {
 public:
  ChannelEventSink(BinaryMessenger* messenger, std::string channel,
                   const StandardMethodCodec* codec)
      : messenger_(messenger), channel_(std::move(channel)), codec_(codec) {}

 protected:
  void SuccessInternal(const EncodableValue& event) override {
    Send([&] { return codec_->EncodeSuccessEnvelope(event); });
  }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const EncodableValue& details) override {
    Send([&] { return codec_->EncodeErrorEnvelope(code, message, details); });
  }
  // Envelopes start with a kind byte, so an empty message cannot be mistaken for an event.
  void EndOfStreamInternal() override { messenger_->Send(channel_, {}); }

 private:
  template <typename Encode>
  void Send(Encode encode) {
    // Encoding is passed in as a callable so that it runs inside this try. An event that cannot be
    // encoded is logged and dropped, and the stream stays open for the next one.
    try {
      messenger_->Send(channel_, encode());
    } catch (const CodecError& e) {
      ChannelLog("event on channel '" + channel_ + "' could not be encoded: " + e.what());
    }
  }

  BinaryMessenger* messenger_;
  std::string channel_;
  const StandardMethodCodec* codec_;
};

std::vector<uint8_t> HandlerAnswer(const StandardMethodCodec* codec,
                                   const std::optional<StreamHandlerError>& error) {
  if (!error) return codec->EncodeSuccessEnvelope();
  return codec->EncodeErrorEnvelope(error->code, error->message, error->details);
}

}  // namespace

EventChannel::EventChannel(BinaryMessenger* messenger, std::string name,
                           const StandardMethodCodec* codec)
    : messenger_(messenger), name_(std::move(name)), codec_(codec) {}

void EventChannel::SetStreamHandler(std::unique_ptr<StreamHandler> handler) const {
  if (!handler) {
    messenger_->SetMessageHandler(name_, nullptr);
    return;
  }
  // The handler moves into a shared_ptr because a lambda holding a unique_ptr could not be copied.
  // Capturing the members one by one, not this, is what frees the registration from the channel
  // object.
  messenger_->SetMessageHandler(
      name_, [messenger = messenger_, channel = name_, codec = codec_,
              handler = std::shared_ptr<StreamHandler>(std::move(handler))](
                 const std::vector<uint8_t>& message, BinaryReply reply) {
        std::optional<MethodCall> call;
        try {
          call.emplace(codec->DecodeMethodCall(message));
        } catch (const CodecError& e) {
          ChannelLog("call on channel '" + channel + "' could not be decoded: " + e.what());
          reply(codec->EncodeErrorEnvelope("MALFORMED_CALL", e.what()));
          return;
        }
        if (call->method_name() == "listen") {
          auto sink = std::make_unique<ChannelEventSink>(messenger, channel, codec);
          // OnListen runs before the answer goes out, so events it sends through the sink straight
          // away can reach the listener ahead of on_listen.
          reply(HandlerAnswer(codec, handler->OnListen(call->arguments(), std::move(sink))));
        } else if (call->method_name() == "cancel") {
          reply(HandlerAnswer(codec, handler->OnCancel(call->arguments())));
        } else {
          // An unknown method gets empty bytes, which the calling side reads as not implemented.
          reply({});
        }
      });
}

void EventChannel::Listen(EventHandlers handlers, const EncodableValue& arguments) const {
  // Shared by the message handler and the listen reply below, since either may be released first:
  // after Cancel the reply can still arrive and need the callbacks.
  auto shared = std::make_shared<const EventHandlers>(std::move(handlers));
  messenger_->SetMessageHandler(
      name_, [codec = codec_, shared](const std::vector<uint8_t>& message, BinaryReply reply) {
        // Events carry no answer, so the sender is released before the callbacks run.
        if (reply) reply({});
        if (message.empty()) {
          if (shared->on_done) shared->on_done();
          return;
        }
        MethodEnvelope envelope;
        try {
          envelope = codec->DecodeEnvelope(message);
        } catch (const CodecError& e) {
          // A throwing decode leaves envelope at its defaults, which mean success, so the flag has
          // to be cleared for the failure to reach on_error.
          envelope.success = false;
          envelope.error_code = "MALFORMED_EVENT";
          envelope.error_message = e.what();
        }
        if (envelope.success) {
          if (shared->on_event) shared->on_event(envelope.result);
        } else if (shared->on_error) {
          shared->on_error(envelope.error_code, envelope.error_message, envelope.error_details);
        }
      });
  // Sent after the receiver is registered; the other way round, events sent from within OnListen
  // would find no handler and be lost.
  messenger_->Send(
      name_,
      codec_->EncodeMethodCall(MethodCall("listen", std::make_unique<EncodableValue>(arguments))),
      [codec = codec_, shared, channel = name_](std::vector<uint8_t> bytes) {
        auto fail = [&](const std::string& code, const std::string& message, const EncodableValue& details) {
          if (shared->on_error) shared->on_error(code, message, details);
        };
        if (bytes.empty()) {
          fail("NOT_IMPLEMENTED", "no stream handler on channel '" + channel + "'", EncodableValue());
          return;
        }
        try {
          MethodEnvelope envelope = codec->DecodeEnvelope(bytes);
          if (!envelope.success) {
            fail(envelope.error_code, envelope.error_message, envelope.error_details);
          } else if (shared->on_listen) {
            shared->on_listen();
          }
        } catch (const CodecError& e) {
          fail("MALFORMED_REPLY", e.what(), EncodableValue());
        }
      });
}

void EventChannel::Cancel(const EncodableValue& arguments) const {
  // Unregistering first means that events sent while the other side handles the cancel no longer
  // reach the callbacks. The cancel carries no reply callback, so an error from OnCancel is not
  // reported here.
  messenger_->SetMessageHandler(name_, nullptr);
  messenger_->Send(name_, codec_->EncodeMethodCall(
                              MethodCall("cancel", std::make_unique<EncodableValue>(arguments))));
}

}  // namespace toolkit
