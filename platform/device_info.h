// What the application reads about the Windows machine it runs on (the device fingerprint and
// the OS version sent with subscription downloads). On the host a fixed fake answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/async/future.h"

namespace platform {

struct WindowsDeviceInfo {
  std::string computerName;    // the fully qualified DNS name of the computer
  std::string productName;     // "ProductName"; on builds 22000 and later every "10" reads "11"
  std::string editionId;       // "EditionID"
  std::string displayVersion;  // "DisplayVersion"
  std::string releaseId;       // "ReleaseId"
  std::string buildLab;        // "BuildLabEx"
  std::string deviceId;        // "MachineId" under SOFTWARE\Microsoft\SQMClient
  std::string userName;        // the signed-in user
  int numberOfCores = 0;
  int64_t systemMemoryInMegabytes = 0;  // installed memory, kilobytes / 1024 truncated
  int buildNumber = 0;                  // "CurrentBuildNumber"
  int majorVersion = 0, minorVersion = 0;
  // The runtime's description of the OS: "\"<product name>\" <major>.<minor> (Build <build>)".
  std::string operatingSystemVersion;
};

class DeviceInfo {
 public:
  virtual ~DeviceInfo() = default;
  // Registry and system values missing on this machine are empty (or 0).
  virtual toolkit::Future<WindowsDeviceInfo> windowsInfo() = 0;
  // The runtime's description of the OS (as WindowsDeviceInfo::operatingSystemVersion), read on
  // its own: what stands for the OS version when windowsInfo() fails. Never fails.
  virtual std::string operatingSystemDescription() = 0;
};

// The registry and system calls on Windows; FixedDeviceInfo::sample() on the host.
std::shared_ptr<DeviceInfo> createDeviceInfo();

// Answers with the given values at once.
class FixedDeviceInfo : public DeviceInfo {
 public:
  explicit FixedDeviceInfo(WindowsDeviceInfo info) : info_(std::move(info)) {}
  toolkit::Future<WindowsDeviceInfo> windowsInfo() override { return toolkit::Future<WindowsDeviceInfo>::value(info_); }
  std::string operatingSystemDescription() override { return info_.operatingSystemVersion; }
  // A plausible Windows 11 machine.
  static WindowsDeviceInfo sample();

 private:
  WindowsDeviceInfo info_;
};

#ifdef _WIN32
// The blocking read behind the Windows backend.
WindowsDeviceInfo readWindowsDeviceInfo();
#endif

// "\"<product>\" <major>.<minor> (Build <build>)", the runtime's OS description.
std::string describeOperatingSystem(const std::string& productName, int major, int minor, int build);
// Builds from 22000 on are Windows 11, though the registry still says "Windows 10".
std::string correctedProductName(const std::string& productName, int buildNumber);

}  // namespace platform
