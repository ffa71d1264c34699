// A preference file the test user may not read (as root, the test takes the identity of
// "nobody" for a while: root reads every file).
#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/unreadable_preferences.h"

namespace platform {
namespace {

class AccessBlocker : public platform_test::FileBlocker {
 public:
  ~AccessBlocker() override { becomeRootAgain(); }
  void block(const std::filesystem::path& file) override {
    // Writes of the temporary file beside it must not fail for another reason.
    ::chmod(file.parent_path().c_str(), 0777);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(::chmod(file.c_str(), 0), 0);
      ASSERT_EQ(::seteuid(kNobody), 0);
      switched_ = true;
    } else {
      ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    }
  }
  void unblock(const std::filesystem::path& file) override {
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    becomeRootAgain();
  }

 private:
  static constexpr uid_t kNobody = 65534;
  void becomeRootAgain() {
    if (switched_) ::seteuid(0);
    switched_ = false;
  }
  bool switched_ = false;
};

TEST(PreferenceAccessTest, AFileThatMayNotBeReadIsKeptAndWritesFailUntilItReads) {
  AccessBlocker blocker;
  platform_test::expectUnreadableFileIsKeptUntilItReadsAgain(blocker);
}

TEST(PreferenceAccessTest, AFileHeldForAMomentAtStartIsRead) {
  AccessBlocker blocker;
  platform_test::expectFileHeldForAMomentIsReadAtStart(blocker);
}

}  // namespace
}  // namespace platform
