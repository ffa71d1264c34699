/*
 * Formats the system description, corrects the product name for newer builds and fills in the
 * fixed sample machine.
 */
#include "platform/device_info.h"

namespace platform {

std::string describeOperatingSystem(const std::string& productName, int major, int minor, int build) {
  return "\"" + productName + "\" " + std::to_string(major) + "." + std::to_string(minor) + " (Build " + std::to_string(build) + ")";
}

std::string correctedProductName(const std::string& productName, int buildNumber) {
  if (buildNumber < 22000) return productName;
  std::string out;
  for (size_t i = 0; i < productName.size(); ++i) {
    // Near the end compare() sees a single character, which cannot equal "10", so the last
    // position needs no special case. "Windows 10 Pro" with build 22631 becomes "Windows 11 Pro".
    if (productName.compare(i, 2, "10") == 0) {
      out += "11";
      // Steps over the "0" of the pair just replaced.
      ++i;
    } else {
      out += productName[i];
    }
  }
  return out;
}

WindowsDeviceInfo FixedDeviceInfo::sample() {
  WindowsDeviceInfo info;
  info.computerName = "QUORVEL-TEST.example.local";
  info.productName = "Windows 11 Pro";
  info.editionId = "Professional";
  info.displayVersion = "23H2";
  info.releaseId = "2009";
  info.buildLab = "22621.1.amd64fre.ni_release.220506-1250";
  info.deviceId = "{00000000-0000-4000-8000-000000000001}";
  info.userName = "tester";
  info.numberOfCores = 8;
  info.systemMemoryInMegabytes = 16384;
  info.buildNumber = 22631;
  info.majorVersion = 10;
  info.minorVersion = 0;
  // Built from the fields' own values, giving "Windows 11 Pro" in quotes, then 10.0 (Build 22631).
  info.operatingSystemVersion = describeOperatingSystem(info.productName, 10, 0, 22631);
  return info;
}

}  // namespace platform
