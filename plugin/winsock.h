// The plugin's Windows sockets start-up: the shared one, its failure written to the route log.
#pragma once

namespace quorvel {

void EnsurePluginWinsock();

}  // namespace quorvel
