// The text a screen shows for a failed connect: the string table's words for its reason, never
// the failure's technical description.
#pragma once

#include <string>

#include "lib/engine/connect_failure.h"
#include "lib/engine/proxy_client.h"
#include "lib/ui/l10n/app_localizations.h"

namespace app {

// `client` is the tunnel program the connect used; it names the program that failed.
std::string connectFailureText(const AppLocalizations& l10n, ConnectFailureKind kind, ProxyClient client);

}  // namespace app
