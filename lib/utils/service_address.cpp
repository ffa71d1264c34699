/*
 * Checks the backend's base address and derives web addresses from it. checkedBackendAddress
 * cleans the configured text and throws when it is refused, while serviceWebAddress reduces a base
 * to its origin and reports failure as an empty string, which servicePageUrl passes on.
 * backendBaseFor chooses between two bases before any of this.
 */
#include "lib/utils/service_address.h"

#include "base/ascii.h"
#include "base/url_text.h"
#include "lib/utils/format_error.h"
#include "lib/utils/text.h"
#include "lib/utils/uri.h"
#include "platform/url.h"

namespace app {

bool isLoopbackHost(std::string_view host) {
  const std::string h = quorvel::ToLowerAscii(host);
  // The IPv6 loopback is compared without brackets, as Uri::parse leaves it.
  return h == "localhost" || h == "::1" || startsWith(h, "127.");
}

namespace {

bool isHttpsOrigin(std::string_view base) {
  try {
    const Uri uri = Uri::parse(base);
    const bool secure = uri.scheme == "https";
    const bool loopback = uri.scheme == "http" && isLoopbackHost(uri.host);
    return !uri.host.empty() && (secure || loopback) && !uri.query && !uri.fragment;
  } catch (const FormatError&) {
    return false;  // not an address at all
  }
}

}  // namespace

std::string checkedBackendAddress(std::string_view configured) {
  std::string base = trimAscii(configured);
  // Tested before the slashes go: "/" passes here, shrinks to nothing and is then refused as no
  // origin.
  if (base.empty()) throw BackendAddressError("The backend address is not configured");
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!isHttpsOrigin(base)) throw BackendAddressError("The backend address is not an https origin");
  return base;
}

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
