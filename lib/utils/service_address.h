// The service's web pages. The service's web address is the origin of the backend's base
// address (scheme, host and port, no trailing slash).
#pragma once

#include <string>
#include <string_view>

namespace app {

// "" when the base address is not an absolute http or https address.
std::string serviceWebAddress(std::string_view backendBase);
// The web address followed by `path` ("/profile"), or "" without a web address.
std::string servicePageUrl(std::string_view backendBase, std::string_view path);

// The backend's base address of a run: `stand_in` when it is a backend on this machine
// ("http://127.0.0.1:<port>", how a driven test points the program at its fake), else `built`.
std::string backendBaseFor(std::string_view built, std::string_view standIn);

}  // namespace app
