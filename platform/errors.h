// Failures raised by the OS services. Each service throws its own subclass so that callers can
// tell, for instance, a time-out from a refused connection.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class PlatformException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A system call failed; the text carries the call and the system's error number.
class SystemException : public PlatformException {
 public:
  SystemException(const std::string& what, long errorCode)
      : PlatformException(what + " (error " + std::to_string(errorCode) + ")"), code_(errorCode) {}
  long code() const { return code_; }

 private:
  long code_;
};

}  // namespace platform
