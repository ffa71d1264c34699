/*
 * Picks the string table's sentence for a failed connect; only the tunnel failure fills in a
 * placeholder, with the program's id.
 */
#include "lib/ui/screens/connect_failure_text.h"

namespace app {

std::string connectFailureText(const AppLocalizations& l10n, ConnectFailureKind kind, ProxyClient client) {
  using Kind = ConnectFailureKind;
  switch (kind) {
    case Kind::coreMissing:
      return l10n.tr("home.connectFailure.coreMissing");
    case Kind::coreRefused:
      return l10n.tr("home.connectFailure.coreRefused");
    case Kind::noNetwork:
      return l10n.tr("home.connectFailure.noNetwork");
    case Kind::tunnelFailed:
      return l10n.tr("home.connectFailure.tunnelFailed", {{"program", proxyClientId(client)}});
    case Kind::connectionLost:
      return l10n.tr("home.connectFailure.connectionLost");
    // These two leave the switch for the general text. Without a default label, a compiler can
    // warn when a new kind has no case.
    case Kind::none:
    case Kind::unknown:
      break;
  }
  return l10n.tr("home.connectFailure.unknown");
}

}  // namespace app
