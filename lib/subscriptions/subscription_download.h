// The steps of a subscription download that need no network: body decoding and unwrapping,
// the "profile-title" and "subscription-userinfo" headers, sizes and request header values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/subscriptions/subscription.h"
#include "lib/utils/date_time.h"

namespace app {

namespace subscription_download {

// "vmess://", "vless://", "trojan://" or "ss://" (case-sensitive): passed through unfetched.
bool isShareLink(std::string_view address);
// "http://" or "https://" in any case: the only addresses that are downloaded. Any other text
// is read as it stands (share links, or text that holds none).
bool isWebAddress(std::string_view address);

// The body as text by its content type: a known "charset" parameter, UTF-8 for JSON, else
// UTF-8 when the bytes are valid UTF-8 and Latin-1 otherwise. Malformed bytes in a body that is
// declared (or as JSON defaulted) UTF-8 fail (FormatError). The result is trimmed.
std::string decodeBody(std::string_view body, std::string_view contentType);

// Base64 (either alphabet, padding optional, white space ignored) whose bytes are UTF-8; none
// for anything else.
std::optional<std::string> tryDecodeBase64Payload(std::string_view text);
// The quoted value of the first data-panel attribute of an HTML page.
std::optional<std::string> extractDataPanelPayload(std::string_view text);
// What the parser reads of a body: its Base64 decoding, the (decoded) data-panel value, or the
// body itself.
std::string unwrapBody(const std::string& body);
std::string unwrapBody(std::string&& body);

// A "profile-title" value: quotes removed, an optional "base64:" or "base64," prefix, tried as
// Base64; none when nothing is left.
std::optional<std::string> decodeBase64HeaderValue(const std::optional<std::string>& value);
// "upload=..; download=..; total=..; expire=.." read against `nowUtc`; none without a readable
// "expire" (or with one outside the range of dates).
std::optional<SubscriptionInfo> parseSubscriptionUserinfo(const std::optional<std::string>& header,
                                                          const DateTime& nowUtc);
// 1023 B, 1.50 KB, 1.00 GB, 1024.00 TB; below 1 byte "0 B".
std::string formatBytes(int64_t bytes);

// Trimmed, then without every character outside printable ASCII; none when nothing is left.
std::optional<std::string> sanitizeHeaderValue(std::string_view value);

using HeaderList = std::vector<std::pair<std::string, std::string>>;
struct DeviceHeaderSources {
  std::function<std::string()> hwid;
  std::function<std::string()> osVersion;
  std::function<std::string()> deviceModel;
};
// "User-Agent", "x-hwid", "x-device-os", "x-ver-os", "x-device-model" (each only with a value
// left after sanitizing; a failing source ends the device headers, logged), then "Accept".
HeaderList buildSubscriptionHeaders(const DeviceHeaderSources& sources);

// The text of the failure of a download that answered with another status than 200.
std::string failedStatusMessage(int statusCode);

// The failure of a download that answered with another status than 200.
class FailedStatusError : public std::runtime_error {
 public:
  explicit FailedStatusError(int statusCode) : std::runtime_error(failedStatusMessage(statusCode)), statusCode_(statusCode) {}
  int statusCode() const { return statusCode_; }

 private:
  int statusCode_;
};

}  // namespace subscription_download
}  // namespace app
