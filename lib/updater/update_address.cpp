/*
 * Decides which web addresses an update may come from and builds new addresses out of accepted
 * ones. Each public function first puts its text through the same strict parse, and a text that
 * fails it yields false, no value or an empty string. The origin leaves out user info, while the
 * address of a neighbouring file keeps it.
 */
#include "lib/updater/update_address.h"

#include "lib/utils/format_error.h"
#include "lib/utils/uri.h"

namespace app {
namespace {

// An absolute http(s) address with a host and nothing that needs escaping.
std::optional<Uri> parseWebAddress(std::string_view url) {
  for (const char c : url) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and be
    // refused as control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\') return std::nullopt;
  }
  try {
    Uri uri = Uri::parse(url);
    if ((uri.scheme != "https" && uri.scheme != "http") || !uri.hasAuthority || uri.host.empty()) return std::nullopt;
    return uri;
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

bool isDecimalByte(std::string_view text) {
  if (text.empty() || text.size() > 3) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

// "127.a.b.c" written as four decimal numbers.
bool isLoopbackHost(std::string_view host) {
  int parts = 0;
  while (true) {
    const size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (!isDecimalByte(part) || (parts == 0 && part != "127")) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

std::string authorityOf(const Uri& uri, bool withUserInfo) {
  std::string authority;
  if (withUserInfo && !uri.userInfo.empty()) authority = uri.userInfo + "@";
  authority += hostForAuthority(uri.host);
  if (uri.port) authority += ":" + std::to_string(*uri.port);
  return authority;
}

}  // namespace

bool isAllowedUpdateAddress(std::string_view url, const UpdateAddressRules& rules) {
  const auto uri = parseWebAddress(url);
  if (!uri) return false;
  if (uri->scheme == "https") return true;
  return rules.allowLoopbackHttp && uri->userInfo.empty() && isLoopbackHost(uri->host);
}

std::optional<std::string> addressOrigin(std::string_view url) {
  const auto uri = parseWebAddress(url);
  if (!uri) return std::nullopt;
  return uri->scheme + "://" + authorityOf(*uri, false);
}

std::string addressBeside(std::string_view baseUrl, std::string_view fileName) {
  const auto uri = parseWebAddress(baseUrl);
  if (!uri) return {};
  const size_t lastSlash = uri->path.rfind('/');
  // For "/a/b.json" the last slash is at 2, so the folder is "/a/". The fallback "/" keeps the
  // file name from running into the host or port.
  const std::string folder = lastSlash == std::string::npos ? "/" : uri->path.substr(0, lastSlash + 1);
  return uri->scheme + "://" + authorityOf(*uri, true) + folder + std::string(fileName);
}

}  // namespace app
