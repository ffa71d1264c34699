// A preference file held open without sharing by another program.
#include <windows.h>

#include "tests/platform/unreadable_preferences.h"

namespace platform {
namespace {

class SharingBlocker : public platform_test::FileBlocker {
 public:
  ~SharingBlocker() override { release(); }
  void block(const std::filesystem::path& file) override {
    // Share mode 0 makes other opens of the file fail until this handle is closed. OPEN_EXISTING
    // needs the file to be there beforehand; otherwise the assertion below fails.
    handle_ = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle_, INVALID_HANDLE_VALUE);
  }
  void unblock(const std::filesystem::path&) override { release(); }

 private:
  // Both unblock and the destructor come here, so the handle is reset after closing. The second
  // call then finds INVALID_HANDLE_VALUE and doesn't close the same handle twice.
  void release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

TEST(PreferenceSharingTest, AFileHeldOpenByAnotherProgramIsKeptAndWritesFailUntilItReads) {
  SharingBlocker blocker;
  platform_test::expectUnreadableFileIsKeptUntilItReadsAgain(blocker);
}

TEST(PreferenceSharingTest, AFileHeldForAMomentAtStartIsRead) {
  SharingBlocker blocker;
  platform_test::expectFileHeldForAMomentIsReadAtStart(blocker);
}

}  // namespace
}  // namespace platform
