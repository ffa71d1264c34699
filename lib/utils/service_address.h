// The backend's base address and the service's web pages. The service's web address is the
// origin of the backend's base address (scheme, host and port, no trailing slash).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace app {

// A base address that no backend call may go to. Its text is a fixed description that never
// quotes the address.
class BackendAddressError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The configured base address as every backend call uses it: trimmed, without a trailing slash.
// Throws BackendAddressError when it is empty or not an https origin (plain http is taken only
// for a loopback host).
std::string checkedBackendAddress(std::string_view configured);
// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(std::string_view host);

// "" when the base address is not an absolute http or https address.
std::string serviceWebAddress(std::string_view backendBase);
// The web address followed by `path` ("/profile"), or "" without a web address.
std::string servicePageUrl(std::string_view backendBase, std::string_view path);

// The backend's base address of a run: `stand_in` when it is a backend on this machine
// ("http://127.0.0.1:<port>", how a driven test points the program at its fake), else `built`.
std::string backendBaseFor(std::string_view built, std::string_view standIn);

}  // namespace app
