/*
 * Collects facts about the Windows installation, computer, user and hardware from the registry and
 * system calls. A value that can't be read keeps its default or becomes empty or 0, so one failure
 * doesn't stop the rest. windowsInfo gathers everything through runBlocking, while
 * operatingSystemDescription runs only readOsVersion, on the calling thread.
 */
#include <windows.h>

#include "base/win32/wide_text.h"
#include "platform/device_info.h"
#include "toolkit/async/blocking.h"

namespace platform {
namespace {

// Asks for the size first, then reads. A missing value, one of another type, or one that outgrew
// the buffer between the two calls gives an empty string.
std::string registryText(const wchar_t* key, const wchar_t* name) {
  DWORD size = 0;
  DWORD flags = RRF_RT_REG_SZ;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, flags, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0) return {};
  // The size is in bytes and counts the terminator: "19045" reports 12, giving 7 elements, and
  // wcsnlen below cuts the text back to 5.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, flags, nullptr, value.data(), &size) != ERROR_SUCCESS) return {};
  value.resize(wcsnlen(value.c_str(), value.size()));
  return quorvel::Utf8FromWide(value);
}

// A missing number and a stored 0 look the same to the caller.
DWORD registryNumber(const wchar_t* key, const wchar_t* name) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return 0;
  return value;
}

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

constexpr const wchar_t* kCurrentVersion = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// The product name, build and version the OS description is made of.
void readOsVersion(WindowsDeviceInfo& info) {
  std::string build = registryText(kCurrentVersion, L"CurrentBuildNumber");
  if (build.empty()) build = registryText(kCurrentVersion, L"CurrentBuild");
  // Needed before the product name, whose correction depends on the build.
  info.buildNumber = build.empty() ? 0 : std::atoi(build.c_str());
  info.productName = correctedProductName(registryText(kCurrentVersion, L"ProductName"), info.buildNumber);
  info.majorVersion = static_cast<int>(registryNumber(kCurrentVersion, L"CurrentMajorVersionNumber"));
  info.minorVersion = static_cast<int>(registryNumber(kCurrentVersion, L"CurrentMinorVersionNumber"));
  // ntdll is already loaded in the process, so the handle needs no release. The version
  // RtlGetVersion reports replaces the registry's major and minor numbers, but its build is used
  // only when the registry gave none.
  if (auto* ntdll = GetModuleHandleW(L"ntdll.dll")) {
    if (auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))) {
      OSVERSIONINFOW version{};
      // The call expects the structure's size to be set beforehand.
      version.dwOSVersionInfoSize = sizeof version;
      if (rtlGetVersion(&version) == 0) {
        info.majorVersion = static_cast<int>(version.dwMajorVersion);
        info.minorVersion = static_cast<int>(version.dwMinorVersion);
        if (info.buildNumber == 0) info.buildNumber = static_cast<int>(version.dwBuildNumber);
      }
    }
  }
  // Must come last, as it combines the fields settled above.
  info.operatingSystemVersion = describeOperatingSystem(info.productName, info.majorVersion, info.minorVersion, info.buildNumber);
}

}  // namespace

WindowsDeviceInfo readWindowsDeviceInfo() {
  WindowsDeviceInfo info;
  readOsVersion(info);
  info.editionId = registryText(kCurrentVersion, L"EditionID");
  info.displayVersion = registryText(kCurrentVersion, L"DisplayVersion");
  info.releaseId = registryText(kCurrentVersion, L"ReleaseId");
  info.buildLab = registryText(kCurrentVersion, L"BuildLabEx");
  info.deviceId = registryText(L"SOFTWARE\\Microsoft\\SQMClient", L"MachineId");

  // Goes from the fullest name to the shortest and stops at the first that isn't empty. The size
  // is reset on each turn because the call overwrites it.
  for (COMPUTER_NAME_FORMAT format : {ComputerNameDnsFullyQualified, ComputerNameDnsHostname, ComputerNameNetBIOS}) {
    wchar_t name[512];
    DWORD size = 512;
    if (GetComputerNameExW(format, name, &size) && size > 0) {
      info.computerName = quorvel::Utf8FromWide(std::wstring(name, size));
      break;
    }
  }
  wchar_t user[257];
  DWORD userSize = 257;
  // Unlike the computer name's size, this one counts the terminator: a four-letter name reports 5.
  if (GetUserNameW(user, &userSize) && userSize > 0) info.userName = quorvel::Utf8FromWide(std::wstring(user, userSize - 1));

  SYSTEM_INFO system{};
  // Reports the real machine even to a 32-bit process on 64-bit Windows. The count is of logical
  // processors.
  GetNativeSystemInfo(&system);
  info.numberOfCores = static_cast<int>(system.dwNumberOfProcessors);
  ULONGLONG kilobytes = 0;
  if (GetPhysicallyInstalledSystemMemory(&kilobytes)) {
    // Installed memory comes in kilobytes: 16777216 gives 16384 MB. The fallback counts bytes,
    // hence two divisions, and covers only the memory Windows can use, so it may be a little
    // lower.
    info.systemMemoryInMegabytes = static_cast<int64_t>(kilobytes / 1024);
  } else {
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    if (GlobalMemoryStatusEx(&memory)) info.systemMemoryInMegabytes = static_cast<int64_t>(memory.ullTotalPhys / 1024 / 1024);
  }
  return info;
}

namespace {
class Win32DeviceInfo : public DeviceInfo {
 public:
  toolkit::Future<WindowsDeviceInfo> windowsInfo() override {
    auto work = [] { return readWindowsDeviceInfo(); };
    return toolkit::runBlocking(work);
  }
  std::string operatingSystemDescription() override {
    WindowsDeviceInfo info;
    readOsVersion(info);
    return info.operatingSystemVersion;
  }
};
}  // namespace

std::shared_ptr<DeviceInfo> createDeviceInfo() { return std::make_shared<Win32DeviceInfo>(); }

}  // namespace platform
