// The Profile tab's root page: signed out, the two ways of signing in; signed in, who is signed
// in, the subscription's state and expiry, the plan, refresh, payment and trial, then the
// account's pages, the device section and the information pages. A banner at the end shows the
// account state's last failure in words. Rebuilt whenever the account or connection state
// notifies.
#pragma once

#include <optional>
#include <string>

#include "lib/utils/json_fields.h"
#include "toolkit/async/future.h"
#include "toolkit/widgets/framework.h"

namespace app {

class AuthProvider;
class XrayProvider;
struct UserProfile;

class ProfileScreen : public toolkit::StatefulWidget {
 public:
  ProfileScreen() = default;
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

class ProfileScreenState : public toolkit::State<ProfileScreen> {
 public:
  void initState() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

 private:
  toolkit::WidgetRef headerCard(toolkit::BuildContext& context);
  toolkit::WidgetRef accountPages(toolkit::BuildContext& context);
  toolkit::WidgetRef informationPages(toolkit::BuildContext& context);
  toolkit::WidgetRef errorBanner(toolkit::BuildContext& context, const std::string& code);

  toolkit::Future<void> refreshOnOpening();
  toolkit::Future<void> refreshProfile();
  toolkit::Future<void> startTrial();
  toolkit::Future<void> syncSubscription(std::string url);
  toolkit::Future<void> launchPaymentUrl();
  void showMessage(const std::string& key);
  void showAvatarRefused();

  // The device section (profile_device_cards.cpp).
  void makeDeviceRequests(XrayProvider& xray, AuthProvider& auth);
  toolkit::WidgetRef accountDevicesCard(toolkit::BuildContext& context);
  toolkit::WidgetRef deviceCard(toolkit::BuildContext& context);
  toolkit::Future<void> loadHwid(XrayProvider& xray, int generation);
  toolkit::Future<void> loadDevices(AuthProvider& auth, int generation, std::string account);
  toolkit::Future<void> showAccountDevices(Json devices);
  toolkit::Future<void> copyHwid();
  void clearDeviceRequests();

  bool refreshedOnce_ = false;
  std::string refusedAvatar_;  // the address last refused, so it is logged once

  // This device's HWID: whether a request was made, which one counts, the last answer.
  bool hwidRequested_ = false;
  int hwidGeneration_ = 0;
  std::string hwid_;

  // The account's devices: the request and the last completed answer, both for the account in
  // devicesAccount_ (a change of account drops them).
  struct DevicesAnswer {
    bool ok = false;
    Json answer;
  };
  bool devicesRequested_ = false;
  bool devicesPending_ = false;
  int devicesGeneration_ = 0;
  std::optional<std::string> devicesAccount_;
  std::optional<DevicesAnswer> devicesAnswer_;
};

}  // namespace app
