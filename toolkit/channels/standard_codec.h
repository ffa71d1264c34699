#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/channels/encodable_value.h"
#include "toolkit/channels/method_call.h"

namespace toolkit {

// Raised for bytes that are not a well-formed message, and for values that cannot be encoded.
// The text names the fault and its offset, never the message's content.
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Values nested deeper than this (lists and maps inside each other) are refused.
inline constexpr int kMaxCodecNestingDepth = 64;

class StandardMessageCodec {
 public:
  static const StandardMessageCodec& GetInstance();

  std::vector<uint8_t> EncodeMessage(const EncodableValue& value) const;
  // Exactly one value filling all of the bytes; throws CodecError otherwise.
  EncodableValue DecodeMessage(const uint8_t* data, size_t size) const;
  EncodableValue DecodeMessage(const std::vector<uint8_t>& bytes) const {
    return DecodeMessage(bytes.data(), bytes.size());
  }
};

// A decoded answer: either success with a result or an error with code, message and details.
struct MethodEnvelope {
  bool success = true;
  EncodableValue result;
  std::string error_code;
  std::string error_message;
  EncodableValue error_details;
};

class StandardMethodCodec {
 public:
  static const StandardMethodCodec& GetInstance();

  std::vector<uint8_t> EncodeMethodCall(const MethodCall& call) const;
  MethodCall DecodeMethodCall(const uint8_t* data, size_t size) const;
  MethodCall DecodeMethodCall(const std::vector<uint8_t>& bytes) const {
    return DecodeMethodCall(bytes.data(), bytes.size());
  }

  std::vector<uint8_t> EncodeSuccessEnvelope(const EncodableValue& result = EncodableValue()) const;
  // An empty message is sent as null.
  std::vector<uint8_t> EncodeErrorEnvelope(const std::string& code, const std::string& message = "",
                                           const EncodableValue& details = EncodableValue()) const;
  MethodEnvelope DecodeEnvelope(const uint8_t* data, size_t size) const;
  MethodEnvelope DecodeEnvelope(const std::vector<uint8_t>& bytes) const {
    return DecodeEnvelope(bytes.data(), bytes.size());
  }
};

}  // namespace toolkit
