#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/channels/binary_messenger.h"
#include "toolkit/channels/encodable_value.h"
#include "toolkit/channels/method_call.h"
#include "toolkit/channels/method_result.h"
#include "toolkit/channels/standard_codec.h"

namespace toolkit {

using MethodCallHandler =
    std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

// Method calls on one named channel. The object may be released once its handler is set: the
// registration lives in the messenger.
class MethodChannel {
 public:
  MethodChannel(BinaryMessenger* messenger, std::string name,
                const StandardMethodCodec* codec = &StandardMethodCodec::GetInstance());

  const std::string& name() const { return name_; }

  // Serves calls from the other side; an empty handler removes it. A call that cannot be decoded
  // is answered with the error "MALFORMED_CALL". Answers are encoded as envelopes; an answer that
  // cannot be encoded becomes the error "ENCODING_FAILED".
  void SetMethodCallHandler(MethodCallHandler handler) const;

  // Calls method on the other side; result (may be null) receives the answer on the platform
  // thread. A reply that cannot be decoded arrives as the error "MALFORMED_REPLY".
  // Throws CodecError when the arguments cannot be encoded.
  void InvokeMethod(const std::string& method, std::unique_ptr<EncodableValue> arguments,
                    std::unique_ptr<MethodResultHandler> result = nullptr) const;

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const StandardMethodCodec* codec_;
};

}  // namespace toolkit
