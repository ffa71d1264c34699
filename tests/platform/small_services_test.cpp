// Device information, data protection, clipboard, URL launcher, package information and paths:
// the services whose interface is the same everywhere.
#include <gtest/gtest.h>

#include "loop_helpers.h"
#include "platform/clipboard.h"
#include "platform/data_protection.h"
#include "platform/device_info.h"
#include "platform/package_info.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/url_launcher.h"
#include "quorvel/build_settings.h"
#include "toolkit/async/virtual_time_loop.h"

namespace platform {
namespace {

using platform_test::awaitOn;

TEST(DeviceInfoTest, GivesTheFingerprintValues) {
  toolkit::VirtualTimeLoop loop;
  const std::shared_ptr<DeviceInfo> device = createDeviceInfo();
  auto info = awaitOn(loop, device->windowsInfo());
  EXPECT_GT(info.numberOfCores, 0);
  EXPECT_GT(info.systemMemoryInMegabytes, 0);
  EXPECT_FALSE(info.computerName.empty());
  EXPECT_FALSE(info.productName.empty());
  // The expected text is built from the values just read, so the check holds on whatever system
  // runs the test.
  EXPECT_EQ(info.operatingSystemVersion,
            describeOperatingSystem(info.productName, info.majorVersion, info.minorVersion, info.buildNumber));
  EXPECT_EQ(device->operatingSystemDescription(), info.operatingSystemVersion) << "read on its own, the same text";
}

TEST(DeviceInfoTest, ProductNameReadsElevenFromBuild22000On) {
  // The build number decides, not the name: 19045 is below 22000 and leaves "Windows 10 Pro"
  // alone, while 22000 itself already turns it into 11.
  EXPECT_EQ(correctedProductName("Windows 10 Pro", 19045), "Windows 10 Pro");
  EXPECT_EQ(correctedProductName("Windows 10 Pro", 22000), "Windows 11 Pro");
  // Each "10" in the name is replaced, not just the first, so "10 seats" becomes "11 seats" as
  // well.
  EXPECT_EQ(correctedProductName("Windows 10 Pro for 10 seats", 22631), "Windows 11 Pro for 11 seats");
  // The quote marks around the name are part of the text.
  EXPECT_EQ(describeOperatingSystem("Windows 11 Pro", 10, 0, 22631), "\"Windows 11 Pro\" 10.0 (Build 22631)");
}

TEST(DataProtectionTest, RoundTripsAndRefusesForeignBytes) {
  toolkit::VirtualTimeLoop loop;
  auto protection = createDataProtection();
  // The length is given because the text holds a zero byte, at which a plain literal would end: 13
  // characters of JSON and two raw bytes make 15.
  std::string secret("{\"token\":\"t\"}\x00\xff", 15);
  auto sealed = awaitOn(loop, protection->protect(secret));
  // The sealed form must not show the key name in plain text.
  EXPECT_EQ(sealed.find("\"token\""), std::string::npos);
  EXPECT_EQ(awaitOn(loop, protection->unprotect(sealed)), secret);
  // Bytes that protect did not produce throw and are not handed back as they are, so a caller
  // holding older, unsealed data has to expect the exception.
  EXPECT_THROW(awaitOn(loop, protection->unprotect("plain text from an earlier version")), PlatformException);
}

TEST(ClipboardTest, TextGoesInAndComesOut) {
  toolkit::VirtualTimeLoop loop;
  auto clipboard = createClipboard();
  // The Cyrillic letters check that text beyond ASCII comes back unchanged.
  awaitOn(loop, clipboard->setText("vless://пример@127.0.0.1:443"));
  EXPECT_EQ(awaitOn(loop, clipboard->getText()), "vless://пример@127.0.0.1:443");
}

TEST(UrlLauncherTest, OnlyAbsoluteWebAddressesAreLaunchable) {
  for (const char* ok : {"https://example.com/profile", "http://127.0.0.1:8000/callback?code=1"}) EXPECT_TRUE(isLaunchableUrl(ok)) << ok;
  // Drive paths count as bad although `C:` looks like a scheme. So do web schemes without a host,
  // addresses without a scheme, and those with a space or a quote mark inside.
  for (const char* bad : {"file:///C:/Windows/System32/calc.exe", "C:\\Windows\\System32\\calc.exe", "calc.exe", "ms-settings:",
                          "javascript:alert(1)", "https://", "//example.com", "https://exa mple.com", "https://x.com/\"a\" b"})
    EXPECT_FALSE(isLaunchableUrl(bad)) << bad;

  toolkit::VirtualTimeLoop loop;
  RecordingUrlLauncher launcher;
  EXPECT_TRUE(awaitOn(loop, launcher.launch("https://example.com/download")));
  // A refused address gives false, not an exception, and is missing from the recorded list below.
  EXPECT_FALSE(awaitOn(loop, launcher.launch("file:///etc/passwd")));
  EXPECT_EQ(launcher.launched(), std::vector<std::string>{"https://example.com/download"});
}

TEST(PackageInfoTest, VersionComesFromTheBuild) {
  const auto& info = PackageInfo::current();
  EXPECT_EQ(info.appName, "Quorvel");
  // Compared with the build constant and not with a number written here, so a new release does not
  // break the test.
  EXPECT_EQ(info.version, quorvel::build_settings::kAppVersion);
  // Both calls give the same object, so references to it may be kept.
  EXPECT_EQ(&info, &PackageInfo::current());
  toolkit::VirtualTimeLoop loop;
  EXPECT_EQ(awaitOn(loop, PackageInfo::fromPlatform()).version, info.version);
}

TEST(PathsTest, RealFoldersExist) {
  auto paths = createSystemPaths();
  EXPECT_TRUE(std::filesystem::exists(paths->executablePath()));
  EXPECT_EQ(paths->executablePath().parent_path(), paths->executableDir());
  EXPECT_TRUE(std::filesystem::is_directory(paths->tempDir()));
  EXPECT_TRUE(std::filesystem::is_directory(paths->systemDir()));
  // The two data folders are only checked to be absolute; the test does not ask that they exist.
  EXPECT_TRUE(paths->localAppDataDir().is_absolute());
  EXPECT_TRUE(paths->roamingAppDataDir().is_absolute());
#ifdef _WIN32
  // Finding a known system program shows that this is the real system folder and not just some
  // existing one.
  EXPECT_TRUE(std::filesystem::exists(paths->systemDir() / "cmd.exe"));
  EXPECT_NE(paths->localAppDataDir(), paths->roamingAppDataDir());
#endif
}

TEST(ServicesTest, TheSystemBundleIsComplete) {
  auto services = createSystemServices();
  // Each member is tested as a condition, so a service left unset when the bundle is built fails
  // here.
  EXPECT_TRUE(services.paths && services.makeHttpClient && services.tcp && services.processes && services.deviceInfo &&
              services.dataProtection && services.clipboard && services.urlLauncher);
  // That the factory is set says nothing about its result, so it is also called once with default
  // settings.
  EXPECT_TRUE(services.makeHttpClient({}));
}

}  // namespace
}  // namespace platform
