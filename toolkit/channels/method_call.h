#pragma once

#include <memory>
#include <string>
#include <utility>

#include "toolkit/channels/encodable_value.h"

namespace toolkit {

// A method name and its one argument value (null when the call has none).
class MethodCall {
 public:
  MethodCall(std::string method_name, std::unique_ptr<EncodableValue> arguments)
      : method_name_(std::move(method_name)),
        arguments_(arguments ? std::move(arguments) : std::make_unique<EncodableValue>()) {}

  const std::string& method_name() const { return method_name_; }
  // Never null.
  const EncodableValue* arguments() const { return arguments_.get(); }

 private:
  std::string method_name_;
  std::unique_ptr<EncodableValue> arguments_;
};

}  // namespace toolkit
