// The plugin's changes to, and readings of, the Xray configuration document.
#pragma once

#include <functional>
#include <string>

#include "plugin/physical_network.h"
#include "plugin/route_log.h"

namespace quorvel {

// Binds the first outbound tagged "proxy" to the physical interface ("streamSettings" ->
// "socketSettings" -> "bindToDevice" = index, "sendThrough" = IPv4 text) and answers the document
// as compact JSON with sorted keys; any other case answers the text unchanged. physical_route is
// asked only when the document has such an outbound.
std::string ApplyWindowsStreamOverrides(const std::string& config,
                                        const std::function<PhysicalRouteInfo()>& physical_route,
                                        RouteLog& log);

// The server address of the proxy outbound (its "settings" -> "vnext" or "servers" entries),
// read from the parsed document; loopback and unspecified addresses are passed over. "" when
// there is none.
std::string ExtractServerAddress(const std::string& config, RouteLog& log);

}  // namespace quorvel
