// All OS services in one bundle, as the application receives them: the real backends from
// createSystemServices(), or any mix of fakes in tests.
#pragma once

#include <functional>
#include <memory>

#include "platform/clipboard.h"
#include "platform/data_protection.h"
#include "platform/device_info.h"
#include "platform/http_client.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/tcp.h"
#include "platform/url_launcher.h"

namespace platform {

struct Services {
  std::shared_ptr<Paths> paths;
  // A new HTTP client per use (each download makes and closes its own).
  std::function<std::shared_ptr<HttpClient>(HttpClientOptions)> makeHttpClient;
  std::shared_ptr<TcpConnector> tcp;
  std::shared_ptr<ProcessRunner> processes;
  std::shared_ptr<DeviceInfo> deviceInfo;
  std::shared_ptr<DataProtection> dataProtection;
  std::shared_ptr<Clipboard> clipboard;
  std::shared_ptr<UrlLauncher> urlLauncher;
};

// The preference store opens on its own (FilePreferenceStore::openDefault), being asynchronous.
Services createSystemServices();

}  // namespace platform
