// The settings store on the host, with LOCALAPPDATA pointed at a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plugin/logger.h"
#include "plugin/tun_settings.h"
#include "tests/plugin/temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Log checks work in pairs: MarkLog notes how long the log is, and LogTail returns what was added
// since. The logger is one shared instance, so its file can hold lines of earlier steps and tests,
// which the mark keeps out of the search.
class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override { setenv("LOCALAPPDATA", root_.path().c_str(), 1); }
  void TearDown() override { unsetenv("LOCALAPPDATA"); }
  fs::path Current() const { return root_.path() / "Quorvel" / "quorvel_settings.json"; }
  fs::path Legacy() const { return root_.path() / "TelmoraVPN" / "telmoravpn_settings.json"; }
  std::string LogTail() {
    const std::string bytes = ReadBytes(Logger::Instance().path());
    // The size check gives an empty text when nothing was added or the log is shorter than the
    // mark, where substr could throw. With a mark at 120 and a file of 180 bytes, the last 60 come
    // back.
    return bytes.size() > log_start_ ? bytes.substr(log_start_) : std::string();
  }
  void MarkLog() {
    // This line is written before the size is taken, so it lies ahead of the mark and does not
    // show up in LogTail.
    Logger::Instance().Info("settings store test");
    log_start_ = ReadBytes(Logger::Instance().path()).size();
  }
  TempFolder root_;
  size_t log_start_ = 0;
};

TEST_F(SettingsStore, PathsLieUnderLocalAppData) {
  EXPECT_EQ(GetSettingsPath(), Current());
  EXPECT_EQ(GetLegacySettingsPath(), Legacy());
}

TEST_F(SettingsStore, FirstLoadGivesDefaultsAndWritesNothing) {
  const TunSettings settings = LoadTunSettings();
  EXPECT_EQ(settings.mtu, 1500);
  // The folder is checked, not just the file: a load must not even create the place for it.
  EXPECT_FALSE(fs::exists(root_.path() / "Quorvel"));
}

TEST_F(SettingsStore, SaveCreatesFolderAndRoundTrips) {
  TunSettings settings;
  settings.mtu = 1280;
  settings.siteRouting = {{"domain", {"x.com"}, "direct"}};
  ASSERT_TRUE(SaveTunSettings(settings));
  // The file must hold exactly the serializer's bytes, with nothing before or after them.
  EXPECT_EQ(ReadBytes(Current()), SerializeTunSettings(settings));
  EXPECT_FALSE(fs::exists(Current().string() + ".tmp"));
  const TunSettings loaded = LoadTunSettings();
  EXPECT_EQ(loaded.mtu, 1280);
  // ASSERT ends the test here on a wrong size, before the line below indexes into an empty list.
  ASSERT_EQ(loaded.siteRouting.size(), 1u);
  EXPECT_EQ(loaded.siteRouting[0].values[0], "x.com");
}

TEST_F(SettingsStore, LegacyFileIsCopiedOnceAndKept) {
  fs::create_directories(Legacy().parent_path());
  // 1300 is not the default of 1500, so the loaded number tells which source was used.
  WriteBytes(Legacy(), R"({"mtu":1300})");
  MarkLog();
  EXPECT_EQ(LoadTunSettings().mtu, 1300);
  EXPECT_NE(LogTail().find("INFO - Settings migrated from legacy app path\r\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(Current()), R"({"mtu":1300})");
  TunSettings changed;
  changed.mtu = 1350;
  ASSERT_TRUE(SaveTunSettings(changed));
  // Three different numbers now tell the sources apart: 1350 is the current file, 1200 would be a
  // second migration and 1500 the defaults.
  WriteBytes(Legacy(), R"({"mtu":1200})");
  // Without a new mark, the line logged by the first migration would still be found below.
  MarkLog();
  EXPECT_EQ(LoadTunSettings().mtu, 1350);
  EXPECT_EQ(LogTail().find("migrated"), std::string::npos);
  EXPECT_EQ(ReadBytes(Legacy()), R"({"mtu":1200})");
}

// Every file of the settings folder but the settings file itself.
std::vector<fs::path> OtherFiles(const fs::path& settings_file) {
  std::vector<fs::path> others;
  // The iterator throws when the folder does not exist, so callers save or create it first. Its
  // entries come in no set order.
  for (const auto& entry : fs::directory_iterator(settings_file.parent_path())) {
    if (entry.path() != settings_file) others.push_back(entry.path());
  }
  return others;
}

TEST_F(SettingsStore, DamagedFileIsSetAsideBeforeTheNextSaveReplacesIt) {
  // Four kinds of damage: JSON cut off before its closing brackets, an empty file, valid JSON that
  // is not an object, and a byte that is not valid UTF-8.
  const std::vector<std::string> damaged = {
      "{\"mtu\":1400,\"processRouting\":[{\"type\":\"name\",\"value\":\"app.exe\",\"mode\":\"direct\"}",
      "",
      "[1,2]",
      "{\"primaryDns\":\"\xff\"}",
  };
  for (const std::string& bytes : damaged) {
    // Each round starts with an empty folder; the copy set aside in the previous round would
    // otherwise be counted below.
    fs::remove_all(Current().parent_path());
    fs::create_directories(Current().parent_path());
    WriteBytes(Current(), bytes);
    EXPECT_EQ(LoadTunSettings().mtu, 1500) << bytes;
    EXPECT_EQ(ReadBytes(Current()), bytes) << "a load changes nothing";
    TunSettings changed;
    changed.mtu = 1280;
    MarkLog();
    ASSERT_TRUE(SaveTunSettings(changed)) << bytes;
    EXPECT_EQ(ReadBytes(Current()), SerializeTunSettings(changed));
    const std::vector<fs::path> aside = OtherFiles(Current());
    // Exactly one other file means both that the damaged one was kept and that no temporary file
    // was left over.
    ASSERT_EQ(aside.size(), 1u) << bytes;
    // rfind with position 0 can match only at the start, so this tests for a prefix; the rest of
    // the name is left open.
    EXPECT_EQ(aside[0].filename().string().rfind("quorvel_settings.json.corrupt-", 0), 0u) << aside[0];
    EXPECT_EQ(ReadBytes(aside[0]), bytes);
    EXPECT_NE(LogTail().find("WARN - Settings file could not be read; kept as " + aside[0].filename().string()),
              std::string::npos)
        << LogTail();
  }
}

TEST_F(SettingsStore, ASoundFileIsReplacedWithoutACopy) {
  ASSERT_TRUE(SaveTunSettings(TunSettings{}));
  TunSettings changed;
  changed.mtu = 1300;
  ASSERT_TRUE(SaveTunSettings(changed));
  EXPECT_TRUE(OtherFiles(Current()).empty());
  EXPECT_EQ(LoadTunSettings().mtu, 1300);
}

TEST_F(SettingsStore, BrokenCurrentFileBlocksMigrationAndGivesDefaults) {
  fs::create_directories(Legacy().parent_path());
  WriteBytes(Legacy(), R"({"mtu":1300})");
  fs::create_directories(Current().parent_path());
  // An empty file still counts as present. The load must give 1500 from the defaults and not 1300
  // from the legacy file, which would hide the damage.
  WriteBytes(Current(), "");
  MarkLog();
  EXPECT_EQ(LoadTunSettings().mtu, 1500);
  EXPECT_NE(LogTail().find("WARN - LoadTunSettings failed: "), std::string::npos);
  EXPECT_EQ(ReadBytes(Current()), "");
}

TEST_F(SettingsStore, TextAfterTheValueIsIgnoredAndCommentsAreNot) {
  fs::create_directories(Current().parent_path());
  WriteBytes(Current(), "{\"mtu\":1400} trailing words");
  EXPECT_EQ(LoadTunSettings().mtu, 1400);
  // Text after a complete value leaves it usable, but a comment before it makes the parse fail, so
  // the load falls back to 1500.
  WriteBytes(Current(), "// note\n{\"mtu\":1400}");
  EXPECT_EQ(LoadTunSettings().mtu, 1500);
}

TEST_F(SettingsStore, SaveReplacesALinkInsteadOfWritingThroughIt) {
  const fs::path target = root_.path() / "elsewhere.json";
  WriteBytes(target, "keep me");
  fs::create_directories(Current().parent_path());
  // Unlike a dangling link, this one leads to an existing file, so writing through it would change
  // the target's text.
  fs::create_symlink(target, Current());
  ASSERT_TRUE(SaveTunSettings(TunSettings{}));
  EXPECT_EQ(ReadBytes(target), "keep me");
  EXPECT_FALSE(fs::is_symlink(Current()));
  EXPECT_EQ(ReadBytes(Current()), SerializeTunSettings(TunSettings{}));
}

TEST_F(SettingsStore, FailedSavesReportTheirTextAndKeepTheOldFile) {
  ASSERT_TRUE(SaveTunSettings(TunSettings{}));
  const std::string before = ReadBytes(Current());
  TunSettings changed;
  changed.mtu = 1000;
  std::string error;

  // The folder takes the name the save writes to first. It is empty on purpose: a clean-up that
  // removed that name without having made it would succeed and be caught below.
  fs::create_directory(Current().string() + ".tmp");
  MarkLog();
  EXPECT_FALSE(SaveTunSettings(changed, &error));
  EXPECT_EQ(error, "Failed to open settings file for write");
  EXPECT_NE(LogTail().find("WARN - SaveTunSettings failed: Failed to open settings file for write"),
            std::string::npos);
  EXPECT_TRUE(fs::is_directory(Current().string() + ".tmp")) << "a folder it did not make stays";
  EXPECT_EQ(ReadBytes(Current()), before);
  // The blocker has to go so that the next save gets past writing and fails at the replace step.
  fs::remove(Current().string() + ".tmp");

  const fs::path planted = root_.path() / "planted";
  fs::create_directories(planted / "inside");
  // The saved file moves away first, because a folder cannot be renamed onto a regular file. The
  // folder then put in its place is one that a file cannot be renamed over.
  fs::rename(Current(), root_.path() / "saved.json");
  fs::rename(planted, Current());
  EXPECT_FALSE(SaveTunSettings(changed, &error));
  EXPECT_EQ(error.rfind("Failed to replace settings file: ", 0), 0u) << error;
  // Here the save did write its temporary file, so it must also remove it when the replace fails.
  EXPECT_FALSE(fs::exists(Current().string() + ".tmp"));
}

TEST(SettingsStoreWithoutFolder, ResolveFailureIsLoggedAndDefaultsReturned) {
  // The value is copied into a string at once, since the pointer from getenv may not outlive the
  // unsetenv below.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  unsetenv("LOCALAPPDATA");
  // All three variables are cleared so that none of them can supply a folder.
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  std::string error;
  EXPECT_FALSE(SaveTunSettings(TunSettings{}, &error));
  EXPECT_EQ(error, "Failed to resolve LocalAppData path");
  EXPECT_EQ(LoadTunSettings().mtu, 1500);
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace quorvel
