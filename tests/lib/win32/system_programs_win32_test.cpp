// The updater and the start-at-log-on service against stand-ins of schtasks.exe and
// powershell.exe in a fake system folder, started by the real process runner.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/win32/wide_text.h"
#include "lib/updater/app_updater.h"
#include "lib/updater/autostart_task.h"
#include "lib/updater/windows_autostart.h"
#include "platform/crypto.h"
#include "platform/process_runner.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends and executable bytes as they are; the installer test hashes and
// serves what this returns. A file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A newline at the end of the text adds no empty last line, so "a\nb\n" gives two entries and the
// counts match the arguments written.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Waits until no process runs from an image of this name (of this Wine prefix or Windows session).
bool endOfPrograms(const std::wstring& image, std::chrono::milliseconds limit) {
  // One deadline covers all matching processes, so several slow ones together cannot take longer
  // than the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  bool ended = true;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, image.c_str()) != 0) continue;
    // A process that cannot be opened, for instance because it ended after the snapshot was taken,
    // is passed over and does not count as still running.
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The remaining time is held at 0 or above, since a negative count cast to DWORD would
      // become a very long wait. The wait stands before "&& ended", so it still runs after an
      // earlier process has timed out.
      ended = WaitForSingleObject(process, static_cast<DWORD>(std::max<int64_t>(0, left.count()))) == WAIT_OBJECT_0 && ended;
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
  return ended;
}

// An empty value removes the variable instead of setting it to an empty string, which is how the
// destructor clears the settings for the next test.
void setEnv(const wchar_t* name, const std::string& value) {
  SetEnvironmentVariableW(name, value.empty() ? nullptr : quorvel::Utf8ToWide(value).c_str());
}

class SystemProgramsTest : public ::testing::Test {
 public:
  SystemProgramsTest() {
    // The root has one fixed name, so whatever an aborted run left behind is cleared first, and
    // tests of this fixture cannot share a machine's temporary folder at the same time.
    fs::remove_all(root_);
    fs::create_directories(app_);
    fs::create_directories(tmp_);
    std::ofstream(app_ / "Quorvel.exe") << "current exe";
    // This is the start of the report paths that reportOf waits for: the one of schtasks ends up
    // as "report-schtasks.txt".
    setEnv(L"QUORVEL_STANDIN_REPORT", (root_ / "report").string());
  }
  ~SystemProgramsTest() override {
    setEnv(L"QUORVEL_STANDIN_REPORT", "");
    setEnv(L"QUORVEL_STANDIN_EXIT", "");
    setEnv(L"QUORVEL_STANDIN_OUTPUT", "");
    // The overload with an error code keeps a file still in use from throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Turns the loop until the future completes. If it does not, the expectation fails, but the
  // future is still returned, so callers check hasError before they read a value.
  template <class T>
  toolkit::Future<T> settle(toolkit::Future<T> future) {
    EXPECT_TRUE(loop_.runUntil([&] { return future.isCompleted(); }));
    return future;
  }

  // A detached program writes its report (whole) on its own time; the test waits for it and for
  // the program's end, so that nothing it started outlives it.
  std::vector<std::string> reportOf(const std::string& program) {
    const fs::path file = root_ / ("report-" + program + ".txt");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // If no report appears within 30 seconds the loop ends, the file reads as empty, and the
    // caller's comparison of arguments fails.
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(endOfPrograms(quorvel::Utf8ToWide(program + ".exe"), std::chrono::seconds(30))) << program << " still runs";
    return lines(readFile(file));
  }

  toolkit::VirtualTimeLoop loop_;
  fs::path root_ = fs::temp_directory_path() / "quorvel system programs";
  // Blanks, an ampersand and an apostrophe are in the folder names so that a quoting mistake on
  // the way to a child process changes the reported arguments.
  fs::path app_ = root_ / "R&D o'brien apps";
  fs::path tmp_ = root_ / "tmp & more";
  // Found relative to the current folder, so the test has to be started where "standin-system"
  // lies.
  fs::path system_ = fs::current_path() / "standin-system";
  fs::path protected_ = root_ / "machine" / "Quorvel";
  // Built from the path members above, which must therefore stay declared before it.
  platform::FixedPaths paths_{{.executable = app_ / "Quorvel.exe", .temp = tmp_, .localAppData = root_,
                               .roamingAppData = root_, .system = system_, .machineData = root_ / "machine"}};
  std::shared_ptr<platform::ProcessRunner> runner_ = platform::createProcessRunner();
};

TEST_F(SystemProgramsTest, SchtasksGetsEachArgumentUnchanged) {
  WindowsAutostart autostart(*runner_, paths_, "CORP\\a&b");
  auto on = settle(autostart.setEnabled(true));
  ASSERT_FALSE(on.hasError());
  const auto created = reportOf("schtasks");
  ASSERT_EQ(created.size(), 6u);
  // The task file's path differs from run to run, so it is taken from the report itself; the size
  // check above makes index 4 valid.
  EXPECT_EQ(created, schtasksCreateArguments(created[4]));
  // The file lay in a folder of its own inside the protected one. The next check shows that this
  // inner folder is gone once the call has finished.
  EXPECT_EQ(fs::path(created[4]).parent_path().parent_path(), protected_);
  EXPECT_TRUE(fs::is_empty(protected_));
  EXPECT_TRUE(fs::is_empty(tmp_));

  setEnv(L"QUORVEL_STANDIN_EXIT", "1");
  setEnv(L"QUORVEL_STANDIN_OUTPUT", "ERROR: The system cannot find the file specified.\r\n");
  EXPECT_FALSE(settle(autostart.isEnabled()).get());
  auto off = settle(autostart.setEnabled(false));
  // Stops the test before the rethrow, which needs a non-null exception pointer.
  ASSERT_TRUE(off.hasError());
  try {
    std::rethrow_exception(off.errorPtr());
  } catch (const AutostartError& e) {
    // The line end that the tool printed is trimmed from the message.
    EXPECT_STREQ(e.what(), "schtasks: ERROR: The system cannot find the file specified.");
  }
  // Create, query and delete all report to the same file, so what stands there now comes from the
  // last run.
  EXPECT_EQ(reportOf("schtasks"), schtasksDeleteArguments());
}

TEST_F(SystemProgramsTest, ScriptStartsThroughThePowerShellOfTheSystemFolder) {
  // The hash and the size of 11 bytes describe the "current exe" text that the fixture wrote as
  // Quorvel.exe, so the installed file already matches the manifest.
  const std::string manifest = nlohmann::json{
      {"version", "2.0.0"},
      {"files", nlohmann::json::array({{{"path", "Quorvel.exe"}, {"sha256", platform::sha256Hex("current exe")},
                                        {"size", 11}, {"gz_size", 1}}})}}.dump();
  platform::FakeHttpClient http([&](const platform::HttpRequest&) {
    platform::HttpResponse response;
    response.statusCode = 200;
    response.body = manifest;
    return response;
  });
  AppUpdater updater({.http = http, .paths = paths_, .processes = *runner_, .installerId = "{ID}"});
  AppUpdateInfo info;
  info.version = "2.0.0";
  info.manifestUrl = "https://updates.example.net/2.0.0/manifest.json";
  auto file = settle(updater.download(info, {}));
  ASSERT_FALSE(file.hasError());
  ASSERT_EQ(file.get().extension(), ".ps1");

  auto started = settle(updater.install(file.get()));

  ASSERT_FALSE(started.hasError());
  // PowerShell treats what follows -File as the script and its arguments, so the script path has
  // to come last.
  EXPECT_EQ(reportOf("powershell"), (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                                                             "Hidden", "-File", file.get().string()}));
}

TEST_F(SystemProgramsTest, InstallerStartsDetachedWithItsSilentArguments) {
  // The stand-in itself plays the downloaded installer.
  const std::string installer = readFile(system_ / "schtasks.exe");
  ASSERT_FALSE(installer.empty());
  platform::FakeHttpClient http([&](const platform::HttpRequest&) {
    platform::HttpResponse response;
    response.statusCode = 200;
    response.body = installer;
    return response;
  });
  AppUpdater updater({.http = http, .paths = paths_, .processes = *runner_, .installerId = "{ID}"});
  AppUpdateInfo info;
  info.version = "2.0.0";
  info.downloadUrl = "https://updates.example.net/2.0.0/setup.exe";
  // Taken from the same bytes the fake client serves, so the hash agrees with the download.
  info.sha256 = platform::sha256Hex(installer);
  auto file = settle(updater.download(info, {}));
  ASSERT_FALSE(file.hasError());

  auto started = settle(updater.install(file.get()));

  ASSERT_FALSE(started.hasError());
  // The install folder has blanks, an ampersand and an apostrophe, yet must arrive as part of a
  // single /DIR= argument.
  EXPECT_EQ(reportOf("Quorvel-update-2"),
            (std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/DIR=" + app_.string()}));
}

}  // namespace
}  // namespace app
