// Subscription download with the device's identity headers, and the device identity (HWID)
// kept in the preference store.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/subscriptions/subscription_download.h"
#include "lib/subscriptions/subscription_ports.h"
#include "platform/device_info.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "toolkit/async/future.h"

namespace app {

// A silent server must not keep the client loading for ever.
struct SubscriptionTimeOuts {
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds overall{60'000};
};

class SubscriptionFetcher : public SubscriptionFetcherPort {
 public:
  using HttpClientFactory = std::function<std::shared_ptr<platform::HttpClient>()>;

  static constexpr int kMaxRedirects = 5;
  // A longer body fails the download: no subscription comes near it.
  static constexpr int64_t kMaxBodyBytes = 32LL * 1024 * 1024;

  using TimeOuts = SubscriptionTimeOuts;

  SubscriptionFetcher(std::shared_ptr<platform::PreferenceStore> preferences, HttpClientFactory httpClients,
                      std::shared_ptr<platform::DeviceInfo> device, TimeOuts timeOuts = {});

  // Text that is not an http or https address (a share link, pasted links) comes back as it
  // is; an address is downloaded (one GET, redirects followed,
  // connect and overall time-outs, at most kMaxBodyBytes) and its body unwrapped. Fails on a network error, a status
  // other than 200 ("Exception: Failed to load subscription: <status>") or a body that does
  // not decode.
  toolkit::Future<FetchedSubscription> fetchSubscription(std::string address) override;
  // The stored HWID; made once (SHA-256 of the device fingerprint, else 16 random bytes) and
  // stored under "device_hwid". A failing device information leaves the device headers out.
  toolkit::Future<std::string> getDeviceHwid() override;

  // The ten identity values joined with "|", empty ones left out.
  static std::string deviceFingerprint(const platform::WindowsDeviceInfo& device);
  // Computer name, product name, edition and display version joined with a blank.
  static std::string deviceModel(const platform::WindowsDeviceInfo& device);
  // The display version, else the system's version description.
  static std::string osVersion(const platform::WindowsDeviceInfo& device);

 private:
  std::shared_ptr<platform::PreferenceStore> preferences_;
  HttpClientFactory httpClients_;
  std::shared_ptr<platform::DeviceInfo> device_;
  TimeOuts timeOuts_;
};

}  // namespace app
