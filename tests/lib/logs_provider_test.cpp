/*
 * Checks that the logs provider mirrors the log service's entries for the UI. Each test writes
 * through the service or straight into the file, runs the loop so that the published list arrives,
 * and then reads the provider's copy. Disposing ends the mirroring, although the service goes on
 * logging.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/ui/providers/logs_provider.h"
#include "toolkit/async/virtual_time_loop.h"

namespace app {
namespace {

namespace fs = std::filesystem;

class LogsProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(file_.parent_path());
    fs::create_directories(file_.parent_path());
  }
  void TearDown() override { fs::remove_all(file_.parent_path()); }

  toolkit::VirtualTimeLoop loop_;
  fs::path file_ = fs::temp_directory_path() / "quorvel-logs-provider" / "quorvel.log";
  // The callback reads file_ through the fixture when it is called, so file_ has to outlive the
  // service; declaring it first ensures that.
  LogService service_{[this] { return file_; }};
};

TEST_F(LogsProviderTest, FollowsTheLogUntilDisposed) {
  LogsProvider provider(service_);
  int notified = 0;
  provider.addListener([&] { ++notified; });
  loop_.runUntilIdle();
  EXPECT_TRUE(provider.logs().empty());

  (void)service_.log("one");
  loop_.runUntilIdle();
  ASSERT_EQ(provider.logs().size(), 1u);
  EXPECT_NE(provider.logs()[0].find("] one"), std::string::npos);
  // A lower bound, since the first load may notify as well.
  EXPECT_GE(notified, 1);

  (void)provider.clear();
  loop_.runUntilIdle();
  EXPECT_TRUE(provider.logs().empty());

  (void)service_.log("two");
  loop_.runUntilIdle();
  EXPECT_EQ(provider.logs().size(), 1u);
  provider.dispose();
  (void)service_.log("three");
  loop_.runUntilIdle();
  EXPECT_EQ(provider.logs().size(), 1u) << "no lists after dispose";
}

TEST_F(LogsProviderTest, FirstLoadTakesTheFileAndReloadRereadsIt) {
  std::ofstream(file_) << "native 1\r\nnative 2\r\n";
  LogsProvider provider(service_);
  loop_.runUntilIdle();
  EXPECT_EQ(provider.logs(), (std::vector<std::string>{"native 1", "native 2"}));
  // Written past the service, which publishes nothing for it; the line shows up only after the
  // reload has read the file again.
  std::ofstream(file_, std::ios::app) << "native 3\r\n";
  EXPECT_FALSE(provider.reload().hasError());
  loop_.runUntilIdle();
  EXPECT_EQ(provider.logs().size(), 3u);
  provider.dispose();
}

}  // namespace
}  // namespace app
