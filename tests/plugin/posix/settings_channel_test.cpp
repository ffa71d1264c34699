// The settings methods of the channel on the host, with LOCALAPPDATA pointed at a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "plugin/tun_settings.h"
#include "tests/plugin/plugin_test_support.h"
#include "tests/plugin/temp_folder.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::Call;
using testing::Map;
using testing::ScriptedPlugin;
using toolkit::EncodableList;
using toolkit::EncodableValue;

// The fixture builds its members before SetUp runs, so the plugin exists before LOCALAPPDATA is
// set. The tests therefore hold only while the settings path is resolved when a method is called,
// not when the plugin is made.
class SettingsChannel : public ::testing::Test {
 protected:
  // The last argument makes setenv overwrite a value the host may already have.
  void SetUp() override { setenv("LOCALAPPDATA", root_.path().c_str(), 1); }
  void TearDown() override { unsetenv("LOCALAPPDATA"); }
  // This has to match the path the store resolves: with a different one, the checks that no file
  // exists would pass whatever the plugin wrote.
  fs::path File() const { return root_.path() / "Quorvel" / "quorvel_settings.json"; }
  testing::TempFolder root_;
  ScriptedPlugin plugin_;
};

TEST_F(SettingsChannel, FirstReadGivesDefaultsAndFirstSetCreatesTheFile) {
  const Answer read = Call(plugin_, "getTunSettings");
  EXPECT_TRUE(read.value == Map({{"primaryDns", "1.1.1.1"},
                                 {"secondaryDns", "1.0.0.1"},
                                 {"mtu", int32_t{1500}},
                                 {"selectiveRouting", false}}));
  // This check must stand before the set below, which creates the file: it shows that a read alone
  // leaves nothing on disk.
  EXPECT_FALSE(fs::exists(File()));
  const Answer set = Call(plugin_, "setTunSettings",
                          Map({{"mtu", int32_t{1280}}, {"primaryDns", ""}, {"selectiveRouting", int32_t{1}}}));
  EXPECT_TRUE(set.value == EncodableValue(true));
  // Loading through the store, past the channel, shows that the values reached the file and not
  // just the answer.
  const TunSettings stored = LoadTunSettings();
  EXPECT_EQ(stored.mtu, 1280);
  EXPECT_EQ(stored.primaryDns, "1.1.1.1");
  EXPECT_TRUE(stored.selectiveRouting);
}

TEST_F(SettingsChannel, SetMethodsRefuseNonMapsWithoutWriting) {
  for (const char* method : {"setTunSettings", "setProcessRouting", "setSiteRouting"}) {
    // An empty list is a value but not a map, so it tells a type check apart from a check for
    // missing arguments.
    const Answer answer = Call(plugin_, method, EncodableValue(EncodableList{}));
    EXPECT_EQ(answer.code, "INVALID_ARGUMENTS") << method;
    EXPECT_EQ(answer.message, "Expected map") << method;
  }
  // One check after the loop covers all three setters, since a write by any of them would have
  // left the file behind.
  EXPECT_FALSE(fs::exists(File()));
}

// An MTU of -7 would be written into the tunnel program's configuration: it is refused and the
// file stays as it was.
TEST_F(SettingsChannel, AnMtuOutOfBoundsIsRefusedAndNothingIsWritten) {
  // The valid primaryDns travels with the bad MTU, so the missing file also shows that a map is
  // refused as a whole and not stored in part.
  const Answer refused = Call(plugin_, "setTunSettings", Map({{"mtu", int32_t{-7}}, {"primaryDns", "8.8.8.8"}}));
  EXPECT_EQ(refused.kind, Answer::kError);
  EXPECT_EQ(refused.code, "INVALID_MTU");
  EXPECT_EQ(refused.message, "The MTU must be a whole number from 1 to 2147483647");
  EXPECT_FALSE(fs::exists(File())) << "nothing stored";

  // A good value comes first so that there is a file whose bytes the next refusal can be compared
  // with.
  ASSERT_TRUE(Call(plugin_, "setTunSettings", Map({{"mtu", int32_t{1400}}})).value == EncodableValue(true));
  const std::string before = testing::ReadBytes(File());
  // 2147483648 is one above the largest int32_t, so it has to be sent as int64_t. Narrowed to 32
  // bits before the range check it would turn into -2147483648.
  EXPECT_EQ(Call(plugin_, "setTunSettings", Map({{"mtu", int64_t{2147483648}}})).code, "INVALID_MTU");
  EXPECT_EQ(testing::ReadBytes(File()), before);
  EXPECT_EQ(LoadTunSettings().mtu, 1400);
}

TEST_F(SettingsChannel, RoutingListsRoundTripAndEachSetKeepsTheOtherParts) {
  Call(plugin_, "setTunSettings", Map({{"mtu", int32_t{1400}}}));
  // Three entries go in and two come out. PATH is lower-cased and gets the mode proxy because none
  // was given, the unknown type other becomes name, and the entry with an empty value is dropped.
  Call(plugin_, "setProcessRouting",
       Map({{"entries", EncodableList{Map({{"type", "PATH"}, {"value", "C:\\a.exe"}}),
                                      Map({{"type", "other"}, {"value", "b.exe"}, {"mode", "direct"}}),
                                      Map({{"type", "name"}, {"value", ""}})}}}));
  // The type is lower-cased, the space and line break around example.com are trimmed, and the
  // single value comes back as a list under values. The geosite entry is dropped, unlike the
  // unknown process type above, which falls back to name.
  Call(plugin_, "setSiteRouting",
       Map({{"entries", EncodableList{Map({{"type", "Domain_Suffix"}, {"value", " example.com\n"}}),
                                      Map({{"type", "geosite"}, {"value", "x"}})}}}));
  // Reading the process list only after the site list was set shows that the second set kept what
  // the first had stored.
  EXPECT_TRUE(Call(plugin_, "getProcessRouting").value ==
              Map({{"entries", EncodableList{Map({{"type", "path"}, {"value", "C:\\a.exe"}, {"mode", "proxy"}}),
                                             Map({{"type", "name"}, {"value", "b.exe"}, {"mode", "direct"}})}}}));
  EXPECT_TRUE(Call(plugin_, "getSiteRouting").value ==
              Map({{"entries", EncodableList{Map({{"type", "domain_suffix"},
                                                  {"values", EncodableList{"example.com"}},
                                                  {"mode", "proxy"}})}}}));
  EXPECT_EQ(LoadTunSettings().mtu, 1400);
  // A map without entries clears the process list; it does not mean "leave as it is". The one site
  // rule must survive it.
  Call(plugin_, "setProcessRouting", Map({}));
  EXPECT_TRUE(LoadTunSettings().processRouting.empty());
  EXPECT_EQ(LoadTunSettings().siteRouting.size(), 1u);
}

TEST_F(SettingsChannel, FailedSaveAnswersEachMethodsErrorCode) {
  // A folder where the written file goes first: nothing can be written.
  fs::path written = File();
  // Appending with += gives quorvel_settings.json.tmp beside the settings file, where the /
  // operator would name something inside it.
  written += ".tmp";
  // The inner folder keeps the blocking one from being empty, so a plain remove cannot clear it
  // out of the way.
  fs::create_directories(written / "inside");
  const std::vector<std::pair<const char*, const char*>> methods = {{"setTunSettings", "TUN_ERROR"},
                                                                    {"setProcessRouting", "PROCESS_ROUTING_ERROR"},
                                                                    {"setSiteRouting", "SITE_ROUTING_ERROR"}};
  for (const auto& [method, code] : methods) {
    // An empty map is a valid argument that changes nothing, so the error can only come from the
    // save.
    const Answer answer = Call(plugin_, method, Map({}));
    EXPECT_EQ(answer.kind, Answer::kError) << method;
    EXPECT_EQ(answer.code, code) << method;
    EXPECT_EQ(answer.message, "Failed to open settings file for write") << method;
    EXPECT_EQ(answer.count, 1) << method;
  }
}

// What stands where the file belongs cannot be read: each read says so rather than giving the
// defaults as if they were stored, and leaves it as it was.
TEST_F(SettingsChannel, ReadsOfAFileThatCannotBeReadFailInsteadOfGivingDefaults) {
  // One kind of obstacle: make puts it at the file's path, and stays tells afterwards whether it
  // is still the same thing. Lambdas without captures convert to these plain function pointers.
  struct Unreadable {
    const char* name;
    void (*make)(const fs::path& file);
    bool (*stays)(const fs::path& file);
  };
  // The link's target is its own bare file name, which resolves within the link's folder and so
  // leads back to the link. Opening it fails, though it is not a missing file.
  const Unreadable kinds[] = {
      {"a folder in its place", [](const fs::path& file) { fs::create_directories(file); },
       [](const fs::path& file) { return fs::is_directory(file); }},
      {"a link to itself", [](const fs::path& file) { fs::create_symlink(file.filename(), file); },
       [](const fs::path& file) { return fs::is_symlink(file) && fs::read_symlink(file) == file.filename(); }},
  };
  const std::pair<const char*, const char*> getters[] = {{"getTunSettings", "TUN_ERROR"},
                                                         {"getProcessRouting", "PROCESS_ROUTING_ERROR"},
                                                         {"getSiteRouting", "SITE_ROUTING_ERROR"}};
  // All three getters run against the same obstacle before it is checked, so a change made by any
  // of them would show.
  for (const Unreadable& kind : kinds) {
    SCOPED_TRACE(kind.name);
    fs::create_directories(File().parent_path());
    kind.make(File());
    for (const auto& [method, code] : getters) {
      const Answer answer = Call(plugin_, method);
      EXPECT_EQ(answer.kind, Answer::kError) << method;
      EXPECT_EQ(answer.code, code) << method;
      EXPECT_EQ(answer.message, "Failed to read settings file") << method;
      EXPECT_EQ(answer.count, 1) << method;
    }
    EXPECT_TRUE(kind.stays(File()));
    // For a link this removes the link itself. The path must be free again before the next kind is
    // made there.
    fs::remove_all(File());
  }
}

// What stands where the file belongs cannot be read when a set loads it: the set fails with the
// read's text and writes nothing, so the defaults with one change never stand in for the user's
// settings, also when the file reads again before the save.
TEST_F(SettingsChannel, SetsOverAFileThatCannotBeReadFailAndWriteNothing) {
  // Nothing is ever created here, so the link below dangles. fs::exists follows links and would
  // report no file, which makes this case easy to mistake for a first run with defaults.
  const fs::path elsewhere = root_.path() / "offline" / "quorvel_settings.json";
  const std::pair<const char*, const char*> setters[] = {{"setTunSettings", "TUN_ERROR"},
                                                         {"setProcessRouting", "PROCESS_ROUTING_ERROR"},
                                                         {"setSiteRouting", "SITE_ROUTING_ERROR"}};
  fs::create_directories(File().parent_path());
  fs::create_symlink(elsewhere, File());  // the user's file, on a drive not there now
  for (const auto& [method, code] : setters) {
    const Answer answer = Call(plugin_, method, Map({}));
    EXPECT_EQ(answer.kind, Answer::kError) << method;
    EXPECT_EQ(answer.code, code) << method;
    EXPECT_EQ(answer.message, "Failed to read settings file") << method;
    // is_symlink looks at the link without following it; a save that went through would have left
    // a regular file under this name.
    EXPECT_TRUE(fs::is_symlink(File())) << method << ": the link was replaced";
  }
}

}  // namespace
}  // namespace quorvel
