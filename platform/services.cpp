/*
 * Builds the bundle from the system factories; makeHttpClient stores a function instead of a
 * client, so each call creates one with its own options.
 */
#include "platform/services.h"

namespace platform {

Services createSystemServices() {
  Services s;
  s.paths = createSystemPaths();
  s.makeHttpClient = [](HttpClientOptions options) { return createHttpClient(options); };
  s.tcp = createTcpConnector();
  s.processes = createProcessRunner();
  s.deviceInfo = createDeviceInfo();
  s.dataProtection = createDataProtection();
  s.clipboard = createClipboard();
  s.urlLauncher = createUrlLauncher();
  return s;
}

}  // namespace platform
