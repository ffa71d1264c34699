// Why a connection failed, in a form the screens turn into their own text: the plugin's error
// code of a failed start read into a kind. The failure's technical text stays in the log and in
// the connection state's error text.
#pragma once

#include <cstdint>
#include <exception>

namespace app {

enum class ConnectFailureKind {
  none,
  coreMissing,     // no Xray core beside the program
  coreRefused,     // the core ended at once: it refused this server's document
  noNetwork,       // the machine has no network to connect through
  tunnelFailed,    // the tunnel program did not start, or no route through it could be made
  connectionLost,  // a connection that was up could not be recovered
  unknown,
};

// The kind of a failed start: the plugin's error code, unknown for any other failure.
ConnectFailureKind connectFailureOf(const std::exception_ptr& failure);

// A failure that no other server would mend: smart connect stops at the first one.
bool failsEveryServer(ConnectFailureKind kind);

// The last failure of a connect the user (or auto-connect) started outside smart connect;
// `serial` grows with each one, so that a screen tells each failure once.
struct ConnectFailure {
  ConnectFailureKind kind = ConnectFailureKind::none;
  uint64_t serial = 0;
};

}  // namespace app
