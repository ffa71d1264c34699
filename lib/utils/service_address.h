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

}  // namespace app
