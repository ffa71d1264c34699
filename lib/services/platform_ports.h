// The connection engine's ports over the application's OS services.
#pragma once

#include <memory>

#include "lib/services/engine_ports.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "platform/tcp.h"

namespace app {

std::shared_ptr<Preferences> preferencesOver(std::shared_ptr<platform::PreferenceStore> store);
std::shared_ptr<TcpDialer> tcpDialerOver(std::shared_ptr<platform::TcpConnector> connector);
std::shared_ptr<HttpGetter> httpGetterOver(std::shared_ptr<platform::HttpClient> client);

}  // namespace app
