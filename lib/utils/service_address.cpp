#include "lib/utils/service_address.h"

#include "base/url_text.h"
#include "platform/url.h"

namespace app {

std::string serviceWebAddress(std::string_view backendBase) {
  const std::optional<platform::Url> url = platform::parseUrl(backendBase);
  if (!url || !url->isHttp() || url->host.empty()) return {};
  std::string origin = url->scheme + "://";
  origin += quorvel::HostForAuthority(url->host);
  if (url->port) origin += ":" + std::to_string(*url->port);
  return origin;
}

std::string servicePageUrl(std::string_view backendBase, std::string_view path) {
  std::string web = serviceWebAddress(backendBase);
  if (web.empty()) return {};
  return web + std::string(path);
}

std::string backendBaseFor(std::string_view built, std::string_view standIn) {
  const std::optional<platform::Url> url = platform::parseUrl(standIn);
  const bool onThisMachine = url && url->scheme == "http" && url->host == "127.0.0.1" && url->port &&
                             standIn == "http://127.0.0.1:" + std::to_string(*url->port);
  return std::string(onThisMachine ? standIn : built);
}

}  // namespace app
