// A VPN start that failed for a reason the application tells the user: the "startXray" answer
// carries its code (base/xray_channel_methods.h) and its short English text.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

class StartFailure : public std::runtime_error {
 public:
  StartFailure(const char* code, const std::string& what) : std::runtime_error(what), code_(code) {}
  const char* code() const { return code_; }

 private:
  const char* code_;
};

}  // namespace quorvel
