// Name resolution of the server host (IPv4 only).
#pragma once

#include <string>
#include <vector>

#include "plugin/route_log.h"

namespace quorvel {

// A dotted IPv4 host comes back as it is, without a look-up; a name is resolved to its IPv4
// addresses, sorted as text without duplicates. Empty for an empty host or a failed look-up.
std::vector<std::string> ResolveServerAddresses(const std::string& host, RouteLog& log);

}  // namespace quorvel
