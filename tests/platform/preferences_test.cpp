// The preference store over its real file.
#include "platform/preferences.h"

#include <gtest/gtest.h>

#include <fstream>

#include "loop_helpers.h"
#include "temp_dir.h"
#include "tests/support/held_save.h"
#include "toolkit/async/virtual_time_loop.h"

namespace platform {
namespace {

using platform_test::awaitOn;

// The stores a test opens share one file and one loop. A second open() therefore shows what has
// reached the disk, whatever the first store still holds in memory.
class PreferenceStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<FilePreferenceStore> open() {
    return awaitOn(loop, FilePreferenceStore::open(file, [this](const std::string& line) { logLines.push_back(line); }));
  }
  toolkit::VirtualTimeLoop loop;
  TempDir dir;
  // Spelled out here and not taken from defaultLocation, which PreferenceLocationTest checks
  // against the same two path parts.
  std::filesystem::path file = dir.path() / "Quorvel" / "preferences.json";
  std::vector<std::string> logLines;
};

TEST_F(PreferenceStoreTest, ValuesSurviveAReopen) {
  auto store = open();
  awaitOn(loop, store->setString("xray_active_subscription_id", "sub-1"));
  awaitOn(loop, store->setBool("disable_ads", false));
  awaitOn(loop, store->setInt("count", 7));
  awaitOn(loop, store->setDouble("ratio", 0.5));
  awaitOn(loop, store->setStringList("favorites", {"a", "b"}));
  awaitOn(loop, store->setString("gone", "x"));
  awaitOn(loop, store->remove("gone"));

  // The first store is still alive here; the new one can know the values only from the file.
  auto again = open();
  EXPECT_EQ(awaitOn(loop, again->getString("xray_active_subscription_id")), "sub-1");
  EXPECT_EQ(awaitOn(loop, again->getBool("disable_ads")), false);
  EXPECT_EQ(awaitOn(loop, again->getInt("count")), 7);
  EXPECT_EQ(awaitOn(loop, again->getDouble("ratio")), 0.5);
  EXPECT_EQ(awaitOn(loop, again->getStringList("favorites")), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(awaitOn(loop, again->containsKey("gone")));
  // Six keys were set and one was removed, which leaves five.
  EXPECT_EQ(awaitOn(loop, again->getKeys()).size(), 5u);
}

TEST_F(PreferenceStoreTest, ManyQuickChangesEndWithTheLastValuesInTheFile) {
  auto store = open();
  // The futures are collected first and awaited afterwards, so the changes pile up while earlier
  // saves may still be running.
  std::vector<toolkit::Future<void>> writes;
  for (int i = 0; i < 50; ++i) writes.push_back(store->setInt("n", i));
  // Each of the fifty futures has to complete without an error, also those whose value was soon
  // replaced by a newer one.
  for (auto& w : writes) awaitOn(loop, w);
  EXPECT_EQ(awaitOn(loop, open()->getInt("n")), 49);
}

TEST_F(PreferenceStoreTest, AFailedWriteReachesTheCaller) {
  auto store = open();
  awaitOn(loop, store->setString("k", "v"));
  // A folder where the file's temporary copy goes makes the write fail.
  std::filesystem::create_directories(file.string() + ".tmp");
  // The file inside keeps the folder from being removed like an empty one, so the temporary copy
  // cannot be put in its place.
  std::ofstream(file.string() + ".tmp/blocker") << "x";
  EXPECT_THROW(awaitOn(loop, store->setString("k", "w")), PreferenceException);
  // A fresh store still reads the old value: the failed write never touched the real file.
  EXPECT_EQ(awaitOn(loop, open()->getString("k")), "v");
}

TEST_F(PreferenceStoreTest, WrongTypeFailsTheRead) {
  auto store = open();
  awaitOn(loop, store->setString("flag", "yes"));
  // The text "yes" is not converted to a bool; the type mismatch comes out of the future as an
  // exception.
  EXPECT_THROW(awaitOn(loop, store->getBool("flag")), PreferenceException);
}

TEST_F(PreferenceStoreTest, CorruptFileStartsEmptyAndIsReportedOnce) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "{broken";
  auto store = open();
  EXPECT_TRUE(awaitOn(loop, store->getKeys()).empty());
  EXPECT_EQ(logLines.size(), 1u);
  // The store stays usable after the damaged file. This write creates a good one, so the reopening
  // below adds no second log line.
  awaitOn(loop, store->setBool("fresh", true));
  EXPECT_EQ(awaitOn(loop, open()->getBool("fresh")), true);
  EXPECT_EQ(logLines.size(), 1u);
}

TEST(InMemoryPreferenceStoreTest, AnswersAtOnceAndScriptsWriteFailures) {
  toolkit::VirtualTimeLoop loop;
  InMemoryPreferenceStore store;
  auto set = store.setString("a", "1");
  ASSERT_TRUE(set.isCompleted());
  EXPECT_EQ(store.getString("a").get(), "1");
  store.failWrites("disk full");
  EXPECT_TRUE(store.setString("a", "2").hasError());
  // Refused writes are counted too: one that succeeded and one that failed make 2.
  EXPECT_EQ(store.writes(), 2);
}

TEST(PreferenceLocationTest, UnderTheRoamingApplicationData) {
  // The fourth path is the roaming folder, the one expected at the front of the location.
  FixedPaths paths({"/x/app.exe", "/tmp", "/local", "/roaming", "/sys"});
  EXPECT_EQ(PreferenceFile::defaultLocation(paths.roamingAppDataDir()),
            std::filesystem::path("/roaming") / "Quorvel" / "preferences.json");
}

// A save held on its worker (a slow disk) holds up nothing on the loop thread: the changes made
// meanwhile are answered from memory at once and reach the file after it, the newest last.
TEST_F(PreferenceStoreTest, ChangesGoOnWhileASaveIsHeld) {
  // Declared before the store, so it is destroyed after it and the hook does not lose the object
  // behind it while the store lives.
  quorvel_test::HeldSave held;
  auto store = awaitOn(loop, FilePreferenceStore::open(file, {}, held.hook()));
  // Holding starts only after the store is open, so the first save to be caught is that of "dark".
  held.hold();
  auto first = store->setString("theme", "dark");
  // Without this wait the later changes could be made before the first save has begun, and the
  // test would no longer show changes made during a save.
  ASSERT_TRUE(held.waitUntilHeld());
  auto second = store->setString("theme", "light");
  auto third = store->setBool("flag", true);
  EXPECT_EQ(awaitOn(loop, store->getString("theme")), "light");
  EXPECT_EQ(awaitOn(loop, store->getBool("flag")), true);
  // A future completes only when its value is in the file, although reads already give the new
  // value.
  EXPECT_FALSE(second.isCompleted()) << "not in the file yet";
  EXPECT_FALSE(held.releasedByBound()) << "the loop thread waited for the held save";
  // The release has to come before the futures are awaited, since none of them can complete while
  // the save is held.
  held.release();
  awaitOn(loop, first);
  awaitOn(loop, second);
  awaitOn(loop, third);
  // A new store reads from the disk, which proves that the held "dark" did not end up over the
  // newer "light".
  auto reopened = open();
  EXPECT_EQ(awaitOn(loop, reopened->getString("theme")), "light");
  EXPECT_EQ(awaitOn(loop, reopened->getBool("flag")), true);
}

}  // namespace
}  // namespace platform
