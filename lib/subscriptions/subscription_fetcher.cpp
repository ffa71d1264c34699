/*
 * Fetches a subscription: gathers the device's details for the request headers, sends the request,
 * then hands the answer to the subscription_download functions for decoding. Trouble with the
 * device details is logged and costs headers, not the download. Failures of the request, of its
 * status or of decoding the body reach the caller as exceptions. The device id is kept in the
 * preference store, so later downloads send the same one.
 */
#include "lib/subscriptions/subscription_fetcher.h"

#include <stdexcept>
#include <vector>

#include "lib/utils/app_log.h"
#include "lib/utils/date_time.h"
#include "lib/utils/plugin_channel.h"
#include "platform/crypto.h"

namespace app {
namespace {

constexpr char kHwidKey[] = "device_hwid";

std::string joinNonEmpty(const std::vector<std::string>& values, const std::string& separator) {
  std::string out;
  for (const std::string& value : values) {
    if (value.empty()) continue;
    if (!out.empty()) out += separator;
    out += value;
  }
  return out;
}

// Gives a source that throws when called, which is how buildSubscriptionHeaders is told to stop
// adding device headers.
std::function<std::string()> failing(const char* reason) {
  return [reason]() -> std::string { throw std::runtime_error(reason); };
}

}  // namespace

SubscriptionFetcher::SubscriptionFetcher(std::shared_ptr<platform::PreferenceStore> preferences,
                                         HttpClientFactory httpClients, std::shared_ptr<platform::DeviceInfo> device,
                                         TimeOuts timeOuts)
    : preferences_(std::move(preferences)),
      httpClients_(std::move(httpClients)),
      device_(std::move(device)),
      timeOuts_(timeOuts) {}

// The text getDeviceHwid hashes, so changing the fields, their order or the separator changes the
// id of a device that has none stored yet. Empty texts are left out, but the numbers are not: zero
// adds "0".
std::string SubscriptionFetcher::deviceFingerprint(const platform::WindowsDeviceInfo& d) {
  return joinNonEmpty({d.computerName, d.productName, d.editionId, d.displayVersion, d.releaseId, d.buildLab,
                       d.deviceId, d.userName, std::to_string(d.numberOfCores),
                       std::to_string(d.systemMemoryInMegabytes)},
                      "|");
}

std::string SubscriptionFetcher::deviceModel(const platform::WindowsDeviceInfo& d) {
  return joinNonEmpty({d.computerName, d.productName, d.editionId, d.displayVersion}, " ");
}

std::string SubscriptionFetcher::osVersion(const platform::WindowsDeviceInfo& d) {
  return d.displayVersion.empty() ? d.operatingSystemVersion : d.displayVersion;
}

toolkit::Future<std::string> SubscriptionFetcher::getDeviceHwid() {
  const auto stored = co_await preferences_->getString(kHwidKey);
  // A stored id wins over the current details, so renaming the computer does not change it. An
  // empty one counts as missing.
  if (stored && !stored->empty()) co_return *stored;
  std::string hwid;
  try {
    if (device_) {
      const std::string fingerprint = deviceFingerprint(co_await device_->windowsInfo());
      if (!fingerprint.empty()) hwid = platform::sha256Hex(fingerprint);
    }
  } catch (...) {
    appLog("Reading the device's details failed, its id is made at random: " +
           describeError(std::current_exception()));
    hwid.clear();
  }
  // Without usable details the id is 16 random bytes, written as 32 hex digits.
  if (hwid.empty()) hwid = platform::toHex(platform::randomBytes(16));
  // Storing is what makes a random id last. If it fails, the whole call fails, and
  // fetchSubscription goes on without device headers.
  co_await preferences_->setString(kHwidKey, hwid);
  co_return hwid;
}

toolkit::Future<FetchedSubscription> SubscriptionFetcher::fetchSubscription(std::string address) {
  namespace download = subscription_download;
  // Anything but a web address is returned as its own content, with no title or figures and no
  // request made.
  if (!download::isWebAddress(address)) co_return FetchedSubscription{address, std::nullopt, std::nullopt};

  // The device headers: a failing step leaves out its header and those after it.
  std::optional<std::string> hwid;
  try {
    hwid = co_await getDeviceHwid();
  } catch (...) {
    appLog("Reading the device id failed, the download goes without device headers: " +
           describeError(std::current_exception()));
  }
  std::optional<platform::WindowsDeviceInfo> device;
  try {
    // Without an id the details are not read: the id's source throws first, so the headers built
    // from them would be left out anyway.
    if (hwid && device_) device = co_await device_->windowsInfo();
  } catch (...) {
    appLog("Reading the device's details failed, the download goes without them: " +
           describeError(std::current_exception()));
  }
  // The sources start out failing and are replaced as details become available. With an id but no
  // `device_`, x-hwid and x-device-os are sent, then the version's source throws and ends the
  // device headers.
  download::DeviceHeaderSources sources{
      .hwid = failing("no device id"), .osVersion = failing("no device details"), .deviceModel = failing("no device details")};
  if (hwid) sources.hwid = [h = *hwid] { return h; };
  if (device) {
    sources.osVersion = [d = *device] { return osVersion(d); };
    sources.deviceModel = [d = *device] { return deviceModel(d); };
  } else if (hwid && device_) {
    // The device information failed: the runtime's description stands for the version.
    sources.osVersion = [d = device_] { return d->operatingSystemDescription(); };
    // Returns an empty text instead of throwing, so just the model header is dropped and no
    // failure is logged.
    sources.deviceModel = [] { return std::string(); };
  }

  platform::HttpRequest request;
  request.method = "GET";
  request.url = address;
  request.headers = download::buildSubscriptionHeaders(sources);
  request.connectTimeout = timeOuts_.connect;
  request.timeout = timeOuts_.overall;
  request.followRedirects = true;
  request.maxRedirects = kMaxRedirects;
  request.maxBodyBytes = kMaxBodyBytes;

  const std::shared_ptr<platform::HttpClient> client = httpClients_();
  platform::HttpResponse response;
  try {
    response = co_await client->send(std::move(request));
  } catch (...) {
    // The client is closed on both paths. The bare throw keeps the exception's type, which
    // classifySubscriptionFailure needs to tell a timeout from a network failure.
    client->close();
    throw;
  }
  client->close();

  const auto contentType = response.header("content-type");
  appLog("Subscription response (" + std::to_string(response.statusCode) + ") from  [" +
         contentType.value_or("unknown") + "]");
  // Checked before decoding, so the body of an error page is not taken for a server list.
  if (response.statusCode != 200) throw download::FailedStatusError(response.statusCode);

  std::string body = download::decodeBody(response.body, contentType.value_or(""));
  FetchedSubscription result;
  result.profileTitle = download::decodeBase64HeaderValue(response.header("profile-title"));
  result.info = download::parseSubscriptionUserinfo(response.header("subscription-userinfo"), DateTime::nowUtc());
  // Moves the body in, as it is not needed afterwards; a body that is not wrapped becomes the
  // content without a copy.
  result.content = download::unwrapBody(std::move(body));
  co_return result;
}

}  // namespace app
