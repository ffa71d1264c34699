/*
 * Checks PreferenceFile against a real file in a fresh temporary folder. The fixture's open()
 * builds a new object on the same path each time, so what a later load returns has come through
 * the disk and not from memory. The log lines of these objects gather in one list, which the tests
 * count to tell a silent load from a reported one. Damaged files that were set aside are found by
 * their name in the same folder.
 */
#include "platform/preference_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "temp_dir.h"

namespace platform {
namespace {

// Binary mode keeps the bytes as they are on Windows too, where text mode would turn CRLF into LF;
// the check on the set-aside copy compares exact content. A file that does not open gives an empty
// string.
std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PreferenceFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Members are initialised in the order they are declared, so `dir` has to stay above this line.
  std::filesystem::path file = PreferenceFile::defaultLocation(dir.path());
  std::vector<std::string> logLines;
  PreferenceFile open() {
    // The callback holds the fixture's address, so the returned object must not outlive the test.
    return PreferenceFile(file, [this](const std::string& line) { logLines.push_back(line); });
  }
  std::vector<std::filesystem::path> corruptCopies() const {
    std::vector<std::filesystem::path> out;
    // The iterator throws when the folder does not exist, so a test has to create it before it
    // asks for copies.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
      if (entry.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(entry.path());
    return out;
  }
};

// A folder where the file belongs (some systems open it for reading all the same) is a file that
// cannot be read: kept in place, never set aside as a damaged one.
TEST_F(PreferenceFileTest, AFolderInItsPlaceIsUnreadableAndStays) {
  std::filesystem::create_directories(file);
  PreferenceFile preferences = open();
  EXPECT_TRUE(preferences.load().keys().empty());
  EXPECT_TRUE(preferences.isUnreadable());
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_TRUE(corruptCopies().empty());
  ASSERT_EQ(logLines.size(), 1u);
  EXPECT_NE(logLines[0].find("preferences.json exists but cannot be read"), std::string::npos) << logLines[0];
}

TEST_F(PreferenceFileTest, EveryTypeSurvivesASaveAndLoad) {
  EXPECT_EQ(file.parent_path().filename(), "Quorvel");
  PreferenceValues values;
  values.setString("s", "текст");
  values.setBool("b", true);
  // This is 2^53 + 1, the first whole number a double cannot hold. Had the value passed through a
  // double on its way, it would come back as 9007199254740992.
  values.setInt("i", 9007199254740993LL);
  values.setDouble("d", 2.0);
  values.setStringList("l", {"a", "", "c"});
  open().save(values);

  auto loaded = open().load();
  EXPECT_EQ(loaded.getString("s"), "текст");
  EXPECT_EQ(loaded.getBool("b"), true);
  EXPECT_EQ(loaded.getInt("i"), 9007199254740993LL);
  EXPECT_EQ(loaded.getDouble("d"), 2.0);
  EXPECT_THROW(loaded.getInt("d"), PreferenceException);  // a double stays a double
  // Reading an int as a double is allowed and may round: the stored value and the literal here
  // both become 9007199254740992, so they compare equal.
  EXPECT_EQ(loaded.getDouble("i"), 9007199254740993.0);
  EXPECT_EQ(loaded.getStringList("l"), (std::vector<std::string>{"a", "", "c"}));
  // A missing key gives an empty result, while a key of the wrong type throws, as the next two
  // lines show.
  EXPECT_FALSE(loaded.getString("missing"));
  EXPECT_THROW(loaded.getString("b"), PreferenceException);
  EXPECT_THROW(loaded.getBool("s"), PreferenceException);
  EXPECT_TRUE(logLines.empty());
}

TEST_F(PreferenceFileTest, MissingFileGivesNoValues) {
  EXPECT_TRUE(open().load().keys().empty());
  EXPECT_TRUE(logLines.empty());
}

TEST_F(PreferenceFileTest, CrashBetweenWriteAndRenameKeepsTheOldValues) {
  PreferenceValues before;
  before.setString("token", "old");
  open().save(before);

  PreferenceValues after = before;
  after.setString("token", "new");
  struct Crash {};
  // The second argument of save is called once the temporary file is written and before it takes
  // the real file's place. Throwing there stands in for a crash, and the exception comes out of
  // save unchanged.
  EXPECT_THROW(open().save(after, [] { throw Crash{}; }), Crash);
  ASSERT_TRUE(std::filesystem::exists(atomicTempPath(file)));  // the half-done write is left

  auto loaded = open().load();
  EXPECT_EQ(loaded.getString("token"), "old");
  // The load has also removed the left-over temporary file, without a log line.
  EXPECT_FALSE(std::filesystem::exists(atomicTempPath(file)));
  EXPECT_TRUE(logLines.empty());
}

TEST_F(PreferenceFileTest, TornTemporaryFileWithoutAMainFileIsIgnored) {
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary object, so the text is flushed and closed at the end of this
  // statement, before the load looks at the folder.
  std::ofstream(atomicTempPath(file)) << "{\"token\": \"ha";
  EXPECT_TRUE(open().load().keys().empty());
  EXPECT_TRUE(corruptCopies().empty());
}

TEST_F(PreferenceFileTest, CorruptFileIsKeptAsideReportedOnceAndTheStoreStartsEmpty) {
  // An object cut short, well-formed JSON that is not an object, bytes that are not UTF-8, and an
  // empty file: each counts as corrupt.
  for (const char* content : {"{\"a\": 1,", "[1, 2]", "\xff\xfe garbage", ""}) {
    // Clearing the folder takes away the copy made in the round before; otherwise the count of one
    // copy below would fail from the second round on.
    std::filesystem::remove_all(file.parent_path());
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    logLines.clear();

    EXPECT_TRUE(open().load().keys().empty()) << content;
    ASSERT_EQ(logLines.size(), 1u) << content;
    auto copies = corruptCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readAll(copies[0]), content);
    EXPECT_FALSE(std::filesystem::exists(file));

    // The next start finds no file and says nothing more.
    EXPECT_TRUE(open().load().keys().empty());
    EXPECT_EQ(logLines.size(), 1u);
  }
}

TEST_F(PreferenceFileTest, UnknownShapesInTheFileAreKeptOnSave) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << R"({"nested": {"x": [1, null]}, "s": "v"})";
  auto values = open().load();
  // No typed getter fits an object, so reading it throws, yet the value stays in place and is
  // written back by the save below.
  EXPECT_THROW(values.getString("nested"), PreferenceException);
  values.setBool("flag", false);
  open().save(values);
  auto reloaded = open().load();
  EXPECT_EQ(reloaded.json()["nested"]["x"][0], 1);
  EXPECT_EQ(reloaded.getBool("flag"), false);
  EXPECT_EQ(reloaded.getString("s"), "v");
}

TEST_F(PreferenceFileTest, NonFiniteDoublesAreRefused) {
  PreferenceValues values;
  // JSON has no way to write NaN. The value is refused when it is set and not at the save, so the
  // key never gets in.
  EXPECT_THROW(values.setDouble("nan", std::nan("")), PreferenceException);
  EXPECT_FALSE(values.containsKey("nan"));
}

}  // namespace
}  // namespace platform
