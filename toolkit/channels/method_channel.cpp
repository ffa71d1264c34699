/*
 * Turns method calls into binary messages and their replies back into results. InvokeMethod
 * encodes the name and arguments, and its reply callback sorts the returned bytes into success,
 * error or not implemented. On the serving side the registered lambda decodes the call and gives
 * the handler a MethodResult, whose answer EnvelopeReply encodes for the messenger. Empty bytes
 * stand for not implemented in both directions.
 */
#include "toolkit/channels/method_channel.h"

#include <optional>
#include <utility>

#include "toolkit/channels/channel_log.h"

namespace toolkit {
namespace {

// Turns the answer of a served call into envelope bytes for the messenger's reply.
class EnvelopeReply : public MethodResultHandler {
 public:
  EnvelopeReply(const StandardMethodCodec* codec, BinaryReply reply)
      : codec_(codec), reply_(std::move(reply)) {}

  void OnSuccess(const EncodableValue& result) override {
    Send([&] { return codec_->EncodeSuccessEnvelope(result); });
  }
  void OnError(const std::string& code, const std::string& message,
               const EncodableValue& details) override {
    Send([&] { return codec_->EncodeErrorEnvelope(code, message, details); });
  }
  void OnNotImplemented() override { reply_({}); }

 private:
  template <typename Encode>
  void Send(Encode encode) {
    // The reply is called after the try block, so that a CodecError thrown by the reply itself is
    // not taken for a failed encoding and answered a second time.
    std::vector<uint8_t> bytes;
    try {
      bytes = encode();
    } catch (const CodecError& e) {
      ChannelLog(std::string("answer could not be encoded: ") + e.what());
      // The caller is still waiting, so the failed answer is replaced by an error made of plain
      // strings.
      bytes = codec_->EncodeErrorEnvelope("ENCODING_FAILED", e.what());
    }
    reply_(std::move(bytes));
  }

  const StandardMethodCodec* codec_;
  BinaryReply reply_;
};

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name,
                             const StandardMethodCodec* codec)
    : messenger_(messenger), name_(std::move(name)), codec_(codec) {}

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) const {
  if (!handler) {
    messenger_->SetMessageHandler(name_, nullptr);
    return;
  }
  messenger_->SetMessageHandler(
      name_, [codec = codec_, channel = name_, handler = std::move(handler)](
                 const std::vector<uint8_t>& message, BinaryReply reply) {
        std::optional<MethodCall> call;
        try {
          call.emplace(codec->DecodeMethodCall(message));
        } catch (const CodecError& e) {
          ChannelLog("call on channel '" + channel + "' could not be decoded: " + e.what());
          reply(codec->EncodeErrorEnvelope("MALFORMED_CALL", e.what()));
          return;
        }
        // From here the reply belongs to the result. A handler may keep it and answer later, and
        // one that drops it makes the caller see not implemented.
        auto result = std::make_unique<MethodResult>(
            std::make_unique<EnvelopeReply>(codec, std::move(reply)), call->method_name());
        handler(*call, std::move(result));
      });
}

void MethodChannel::InvokeMethod(const std::string& method,
                                 std::unique_ptr<EncodableValue> arguments,
                                 std::unique_ptr<MethodResultHandler> result) const {
  // Encoding comes before anything is sent, so when it throws no message has left and the result
  // handler is not called.
  std::vector<uint8_t> message = codec_->EncodeMethodCall(MethodCall(method, std::move(arguments)));
  BinaryReply reply;
  if (result) {
    // The shared_ptr makes the lambda copyable, which a captured unique_ptr would prevent.
    reply = [codec = codec_, receiver = std::shared_ptr<MethodResultHandler>(std::move(result))](
                std::vector<uint8_t> bytes) {
      if (bytes.empty()) {
        receiver->OnNotImplemented();
        return;
      }
      // Only the decoding sits in the try; an exception from the receiver's own callbacks must not
      // come back to it as MALFORMED_REPLY.
      MethodEnvelope envelope;
      try {
        envelope = codec->DecodeEnvelope(bytes);
      } catch (const CodecError& e) {
        receiver->OnError("MALFORMED_REPLY", e.what(), EncodableValue());
        return;
      }
      if (envelope.success) {
        receiver->OnSuccess(envelope.result);
      } else {
        receiver->OnError(envelope.error_code, envelope.error_message, envelope.error_details);
      }
    };
  }
  messenger_->Send(name_, std::move(message), std::move(reply));
}

}  // namespace toolkit
