// The preference store over a file that is there but cannot be read for a while (how the file is
// made unreadable is the system's own: access rights on the host, a sharing lock on Windows).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "loop_helpers.h"
#include "platform/preferences.h"
#include "temp_dir.h"
#include "toolkit/async/virtual_time_loop.h"

namespace platform_test {

class FileBlocker {
 public:
  virtual ~FileBlocker() = default;
  virtual void block(const std::filesystem::path& file) = 0;
  virtual void unblock(const std::filesystem::path& file) = 0;
};

inline std::string fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string failureText(const toolkit::Future<void>& future) {
  try {
    future.get();
  } catch (const platform::PreferenceException& e) {
    return e.what();
  } catch (...) {
    return "(another failure)";
  }
  return "(no failure)";
}

// An unreadable file is kept as it is, writes fail with a clear error until it reads again, and
// then its values are back and the next write keeps them.
inline void expectUnreadableFileIsKeptUntilItReadsAgain(FileBlocker& blocker) {
  using platform::FilePreferenceStore;
  toolkit::VirtualTimeLoop loop;
  platform::TempDir dir;
  const auto file = platform::PreferenceFile::defaultLocation(dir.path());
  std::vector<std::string> logLines;
  {
    platform::PreferenceValues stored;
    stored.setString("token", "t0ken");
    stored.setString("xray_subscriptions", "[subs]");
    platform::PreferenceFile(file, {}).save(stored);
  }
  const std::string before = fileBytes(file);

  blocker.block(file);
  auto store = awaitOn(loop, FilePreferenceStore::open(file, [&](const std::string& line) { logLines.push_back(line); }));
  EXPECT_FALSE(awaitOn(loop, store->getString("token")));
  EXPECT_TRUE(store->unreadable()) << "the application tells the user so";
  const std::string refused = "preferences not saved: preferences.json exists but cannot be read";
  auto set = store->setString("quorvel_locale_code", "ru");
  ASSERT_TRUE(loop.runUntil([&] { return set.isCompleted(); }));
  EXPECT_EQ(failureText(set), refused);
  auto cleared = store->clear();
  ASSERT_TRUE(loop.runUntil([&] { return cleared.isCompleted(); }));
  EXPECT_EQ(failureText(cleared), refused);
  blocker.unblock(file);

  EXPECT_EQ(fileBytes(file), before);
  ASSERT_EQ(logLines.size(), 1u);
  EXPECT_NE(logLines[0].find("preferences.json exists but cannot be read"), std::string::npos) << logLines[0];
  EXPECT_EQ(logLines[0].find("t0ken"), std::string::npos);

  awaitOn(loop, store->setString("quorvel_locale_code", "en"));
  EXPECT_FALSE(store->unreadable());
  EXPECT_EQ(awaitOn(loop, store->getString("token")), "t0ken");
  ASSERT_EQ(logLines.size(), 2u);
  EXPECT_NE(logLines[1].find("can be read again"), std::string::npos) << logLines[1];
  auto reopened = platform::PreferenceFile(file, {}).load();
  EXPECT_EQ(reopened.getString("token"), "t0ken");
  EXPECT_EQ(reopened.getString("xray_subscriptions"), "[subs]");
  EXPECT_EQ(reopened.getString("quorvel_locale_code"), "en");
}

// A file held for a moment when the program starts (a scanner, a replace of the file) is read
// once it is let go: the start does not take the user's stored choices for a first start.
inline void expectFileHeldForAMomentIsReadAtStart(FileBlocker& blocker) {
  platform::TempDir dir;
  const auto file = platform::PreferenceFile::defaultLocation(dir.path());
  {
    platform::PreferenceValues stored;
    stored.setString("quorvel_locale_code", "ru");
    platform::PreferenceFile(file, {}).save(stored);
  }
  blocker.block(file);
  int pauses = 0;
  std::vector<std::string> logLines;
  platform::PreferenceFile preferenceFile(file, [&](const std::string& line) { logLines.push_back(line); }, [&] {
    if (++pauses == 2) blocker.unblock(file);
  });
  const platform::PreferenceValues values = preferenceFile.load();
  EXPECT_EQ(values.getString("quorvel_locale_code"), "ru");
  EXPECT_FALSE(preferenceFile.isUnreadable());
  EXPECT_TRUE(logLines.empty());
  EXPECT_EQ(pauses, 2);
}

}  // namespace platform_test
