/*
 * Answers zone queries from Windows itself, the current zone through a system call and the list
 * from the names of registry subkeys. Nothing is cached, so a changed system zone shows in the
 * next answer. The subkeys carry Windows names such as "W. Europe Standard Time", not IANA names
 * such as "Europe/Berlin".
 */
#include "toolkit/windows/plugins/time_zones/time_zones_plugin.h"

#include <windows.h>

#include <memory>
#include <string>

#include "base/win32/wide_text.h"
#include "toolkit/channels/method_channel.h"

namespace toolkit {
namespace {

std::string LocalZone() {
  DYNAMIC_TIME_ZONE_INFORMATION info{};
  if (GetDynamicTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID) return "UTC";
  std::string name = quorvel::Utf8FromWide(info.TimeZoneKeyName);
  // Without a key name the standard name serves, which Windows may give in the user's language.
  if (name.empty()) name = quorvel::Utf8FromWide(info.StandardName);
  return name.empty() ? "UTC" : name;
}

EncodableList AvailableZones() {
  EncodableList zones;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
      // RegEnumKeyExW overwrites this with the length of the name it found, so the full buffer
      // size must be set again on each turn.
      DWORD length = 256;
      if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      zones.emplace_back(quorvel::Utf8FromWide(name));
    }
    RegCloseKey(key);
  }
  // A key that cannot be opened or has no subkeys still gives a list of one, since LocalZone never
  // returns an empty name.
  if (zones.empty()) zones.emplace_back(LocalZone());
  return zones;
}

class TimeZonesPlugin : public Plugin {
 public:
  explicit TimeZonesPlugin(BinaryMessenger* messenger) : channel_(messenger, kTimeZonesChannel) {
    channel_.SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
      if (call.method_name() == "getLocalTimezone") {
        result->Success(EncodableValue(LocalZone()));
      } else if (call.method_name() == "getAvailableTimezones") {
        result->Success(EncodableValue(AvailableZones()));
      } else {
        result->NotImplemented();
      }
    });
  }
  ~TimeZonesPlugin() override { channel_.SetMethodCallHandler(nullptr); }

 private:
  MethodChannel channel_;
};

}  // namespace

void RegisterTimeZonesPlugin(PluginRegistrar* registrar) {
  registrar->AddPlugin(std::make_unique<TimeZonesPlugin>(registrar->messenger()));
}

}  // namespace toolkit
