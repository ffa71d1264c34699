// The settings file in the real local application-data folder. Whatever the folder held before
// is put back afterwards.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "plugin/tun_settings.h"
#include "tests/plugin/plugin_test_support.h"
#include "tests/plugin/temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::Call;
using testing::Map;

// The caller owns the returned string, so it is freed once the path has its own copy.
fs::path KnownLocalAppData() {
  PWSTR folder = nullptr;
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder), S_OK);
  fs::path path(folder);
  CoTaskMemFree(folder);
  return path;
}

// Works on the one real settings file, so two of these tests must not run at the same time. An
// empty backup_ means there was no file before, and TearDown then leaves none behind.
class RealSettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = KnownLocalAppData() / "Quorvel" / "quorvel_settings.json";
    if (fs::exists(file_)) {
      backup_ = backup_folder_.path() / "saved.json";
      fs::copy_file(file_, backup_);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(file_, ignored);
    for (const fs::path& aside : SetAside()) fs::remove(aside, ignored);
    // Called without an error code, unlike the removals above, so a failed restore throws and
    // shows up in the test result.
    if (!backup_.empty()) fs::copy_file(backup_, file_, fs::copy_options::overwrite_existing);
  }
  // Finds files whose name begins with the given text: rfind with position 0 can match only at the
  // start. If the folder is missing, the error code overload gives an empty range and so an empty
  // result.
  std::vector<fs::path> SetAside() const {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(file_.parent_path(), ignored)) {
      if (entry.path().filename().string().rfind("quorvel_settings.json.corrupt-", 0) == 0) found.push_back(entry.path());
    }
    return found;
  }
  fs::path file_;
  fs::path backup_;
  // Destroyed with the fixture, after TearDown has run, so the saved copy is still there when it
  // is put back.
  testing::TempFolder backup_folder_;
};

TEST_F(RealSettingsFolder, SavedSettingsLoadBackWithCrLfBytes) {
  // Ties the plugin's path to the file the fixture backed up; if they differed, the saves below
  // would change a file that nobody restores.
  EXPECT_EQ(GetSettingsPath(), file_);
  TunSettings settings;
  settings.mtu = 1420;
  // Mixed case on purpose: the checks after loading expect "path" and "direct".
  settings.processRouting = {{"PATH", "C:\\Program Files\\App\\app.exe", "Direct"}};
  settings.siteRouting = {{"domain_keyword", {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80"}, "block"}};
  ASSERT_TRUE(SaveTunSettings(settings));
  const std::string bytes = testing::ReadBytes(file_);
  // The serialized text already has CR LF line ends, so equal bytes show that saving translates
  // nothing; a text mode stream would turn them into CR CR LF.
  EXPECT_EQ(bytes, SerializeTunSettings(settings));
  EXPECT_NE(bytes.find("{\r\n  \"mtu\": 1420,\r\n"), std::string::npos);
  // No temporary file may remain beside the settings after a successful save.
  EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));
  const TunSettings loaded = LoadTunSettings();
  EXPECT_EQ(loaded.mtu, 1420);
  ASSERT_EQ(loaded.processRouting.size(), 1u);
  EXPECT_EQ(loaded.processRouting[0].type, "path");
  EXPECT_EQ(loaded.processRouting[0].mode, "direct");
  ASSERT_EQ(loaded.siteRouting.size(), 1u);
  EXPECT_EQ(loaded.siteRouting[0].values[0], settings.siteRouting[0].values[0]);
}

// Another program reads the file and lets others read it, but not remove it: the set reads it
// and cannot put the new file in its place.
TEST_F(RealSettingsFolder, ChannelAnswersTheErrorCodeWhenTheFileCannotBeReplaced) {
  ASSERT_TRUE(SaveTunSettings(TunSettings{}));
  const std::string before = testing::ReadBytes(file_);
  HANDLE holder = CreateFileW(file_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  testing::ScriptedPlugin plugin;
  const Answer answer = Call(plugin, "setTunSettings", Map({{"mtu", int32_t{1400}}}));
  // Closed before the checks, so that the file can be read here and removed in TearDown even when
  // one of them fails.
  CloseHandle(holder);
  EXPECT_EQ(answer.kind, Answer::kError);
  EXPECT_EQ(answer.code, "TUN_ERROR");
  // The text after the prefix is the system's error code, so the comparison stops before it.
  EXPECT_EQ(answer.message.rfind("Failed to replace settings file: error ", 0), 0u) << answer.message;
  // The call has to be answered exactly once, also on the error path.
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(testing::ReadBytes(file_), before);
}

TEST_F(RealSettingsFolder, ASetOnADamagedFileKeepsTheOldFileAside) {
  // Cut off inside the siteRouting list, with brackets left open, so it is not valid JSON although
  // its beginning reads well.
  const std::string damaged = "{\"mtu\":1400,\"siteRouting\":[{\"type\":\"domain\",\"values\":[\"a.com\"]";
  // Nothing has been saved yet in this test, so the folder may not exist.
  fs::create_directories(file_.parent_path());
  testing::WriteBytes(file_, damaged);
  testing::ScriptedPlugin plugin;
  const Answer answer = Call(plugin, "setTunSettings", Map({{"mtu", int32_t{1300}}}));
  EXPECT_EQ(answer.kind, Answer::kSuccess) << answer.code << " " << answer.message;
  EXPECT_EQ(LoadTunSettings().mtu, 1300);
  const std::vector<fs::path> aside = SetAside();
  // One file set aside, with the damaged bytes unchanged, so its contents can still be recovered
  // by hand.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(testing::ReadBytes(aside[0]), damaged);
}

TEST_F(RealSettingsFolder, ASetWhileTheFileCannotBeReadFailsAndLeavesIt) {
  TunSettings stored;
  stored.processRouting = {{"name", "app.exe", "direct"}};
  ASSERT_TRUE(SaveTunSettings(stored));
  const std::string before = testing::ReadBytes(file_);
  // Share mode 0 refuses others even reading, unlike the holder in the replace test, so the set
  // already fails at its first step.
  HANDLE holder = CreateFileW(file_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  testing::ScriptedPlugin plugin;
  const Answer answer = Call(plugin, "setTunSettings", Map({{"mtu", int32_t{1300}}}));
  CloseHandle(holder);
  EXPECT_EQ(answer.kind, Answer::kError);
  EXPECT_EQ(answer.code, "TUN_ERROR");
  EXPECT_EQ(answer.message, "Failed to read settings file");
  EXPECT_EQ(testing::ReadBytes(file_), before);
  // A file that cannot be opened is not taken for a damaged one. Starting from defaults here would
  // lose the stored process rule.
  EXPECT_TRUE(SetAside().empty());
}

// Held open by another program without sharing: each read fails, the defaults are not given as
// the stored settings, and the file stays as it was.
TEST_F(RealSettingsFolder, AGetWhileTheFileCannotBeReadFailsAndLeavesIt) {
  TunSettings stored;
  stored.mtu = 1400;
  stored.processRouting = {{"name", "chrome.exe", "direct"}};
  stored.siteRouting = {{"domain_suffix", {"example.com"}, "block"}};
  ASSERT_TRUE(SaveTunSettings(stored));
  const std::string before = testing::ReadBytes(file_);
  const std::pair<const char*, const char*> getters[] = {{"getTunSettings", "TUN_ERROR"},
                                                         {"getProcessRouting", "PROCESS_ROUTING_ERROR"},
                                                         {"getSiteRouting", "SITE_ROUTING_ERROR"}};
  // The three getters give the same message but an error code of their own. The holder is opened
  // anew and the plugin is fresh for each, so no call depends on the one before.
  for (const auto& [method, code] : getters) {
    HANDLE holder = CreateFileW(file_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    testing::ScriptedPlugin plugin;
    const Answer answer = Call(plugin, method);
    CloseHandle(holder);
    EXPECT_EQ(answer.kind, Answer::kError) << method;
    EXPECT_EQ(answer.code, code) << method;
    EXPECT_EQ(answer.message, "Failed to read settings file") << method;
  }
  EXPECT_EQ(testing::ReadBytes(file_), before);
  // With no holder left the same file loads normally, which shows that the failures came from the
  // lock and changed nothing stored.
  const TunSettings after = LoadTunSettings();
  EXPECT_EQ(after.mtu, 1400);
  EXPECT_EQ(after.processRouting.size(), 1u);
  EXPECT_EQ(after.siteRouting.size(), 1u);
}

}  // namespace
}  // namespace quorvel
